#!/bin/bash
# End-to-end runs of vardolin headless on FAT12, FAT16 and FAT32 images made with
# mkfs.fat and mtools: the page in the order of the image's slots, then Delete, the
# read-only question, Rename in place and into another directory, each judged afterwards
# by fsck.fat -n and by what mdir, mattrib and mtype show. Also a full fixed root, a
# directory that has to grow, long names, a partitioned disk, the refusals before the
# start, and the demo image. $1 is the build folder.
set -u
bin="$1/vardolin"
here=$(dirname "$0")
. "$here/support/dump.sh"
. "$here/support/image.sh"

run() {
    local img=$1
    shift
    timeout 20 "$bin" --drive "$img" "$@" 2>&1
}

# expect NAME TEST...: one check of an image after a run.
expect() {
    local name=$1
    shift
    if "$@"; then ok "$name"; else bad "$name"; fi
}

# is TEXT WANT: TEXT is exactly WANT, else both are shown.
is() {
    [[ "$1" == "$2" ]] && return 0
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$1") | sed 's/^/    /'
    return 1
}

# The fixture, made in slot order: \ZED first, so its copies come before \ALPHA's, and
# the root's DUP.TXT last. \ALPHA\DUP.TXT is read-only, \ALPHA\ALONGN~1.TXT has a long
# name.
fixture() {
    local img=$1
    new_image "$2" "$img"
    mmd -i "$img" ::ZED
    put "$img" ::ZED/DUP.TXT 'same\r\n'
    put "$img" ::ZED/ALONGN~1.TXT 'short\r\n'
    put "$img" ::A.TXT 'a\r\n'
    mmd -i "$img" ::ALPHA ::ALPHA/SUB
    put "$img" ::ALPHA/SUB/DUP.TXT 'same\r\n'
    put "$img" ::ALPHA/DUP.TXT 'diff!\r\n'
    mattrib -i "$img" +r ::ALPHA/DUP.TXT
    put "$img" '::ALPHA/A long name.txt' 'long\r\n'
    put "$img" ::DUP.TXT 'same\r\n'
}

page=(0="$header" 2='     ALONGN~1.TXT' 3='        \ZED' 4='        \ALPHA' 5='     DUP.TXT'
      6='        \ZED' 7='        \ALPHA\SUB' 8='        \ALPHA' 9='        \')

for bits in 12 16 32; do
    t="FAT$bits"
    base="$work/base$bits.img"
    fixture "$base" "$bits"
    sum=$(sha256sum <"$base")

    got=$(run "$base" --keys '')
    expect "$t: the first page" is "$got" "$(render "${page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
    for name in DUP.TXT ALONGN~1.TXT; do
        expect "$t: the copies of $name in the order of mdir's slots" \
            is "$(page_copies "$got" "$name")" "$(copies "$base" "$name")"
    done
    # Looking, comparing, a Delete answered N, the read-only question answered N, a
    # Rename onto a name that exists and a move into a missing directory: no change.
    run "$base" --keys 'AC{Esc}++++V{Esc}DN+DN+DYNRSUB{Enter}-R\NONE\X.TXT{Enter}Q' >/dev/null
    same_bytes "$t: a run that changes nothing" "$base" "$sum"

    img="$work/del$bits.img"
    cp "$base" "$img"
    got=$(run "$img" --keys '++++DY')
    expect "$t: Delete takes the copy off the page" is "$(page_copies "$got" DUP.TXT)" $'\\ALPHA\\SUB\n\\ALPHA\n\\'
    expect "$t: Delete: fsck.fat finds the image clean" clean "$img"
    expect "$t: Delete: \\ZED holds the other file only" is "$(listing "$img" ::ZED)" $'. <DIR>\n.. <DIR>\nALONGN~1.TXT 7'
    expect "$t: Delete: the other copies stay" \
        is "$(mtype -i "$img" ::ALPHA/SUB/DUP.TXT; mtype -i "$img" ::DUP.TXT)" $'same\r\nsame\r'

    img="$work/ro$bits.img"
    cp "$base" "$img"
    got=$(run "$img" --keys '++++++DYN')
    expect "$t: read-only answered N: the copy stays read-only" is "$(attrs "$img" ::ALPHA/DUP.TXT)" AR
    same_bytes "$t: read-only answered N" "$img" "$sum"
    got=$(run "$img" --keys '++++++DYY')
    expect "$t: read-only answered Y: the copy is gone" is "$(page_copies "$got" DUP.TXT)" $'\\ZED\n\\ALPHA\\SUB\n\\'
    expect "$t: read-only answered Y: fsck.fat finds the image clean" clean "$img"
    expect "$t: read-only answered Y: \\ALPHA without it" \
        is "$(listing "$img" ::ALPHA)" $'. <DIR>\n.. <DIR>\nSUB <DIR>\nALONGN~1.TXT 6 A long name.txt'

    img="$work/ren$bits.img"
    cp "$base" "$img"
    run "$img" --keys '++RNEWNAME.TXT{Enter}' >/dev/null
    expect "$t: Rename in place: fsck.fat finds the image clean" clean "$img"
    expect "$t: Rename in place: the same slot, its long name gone" \
        is "$(listing "$img" ::ALPHA)" $'. <DIR>\n.. <DIR>\nSUB <DIR>\nDUP.TXT 7\nNEWNAME.TXT 6'
    expect "$t: Rename in place: the content and attributes kept" \
        is "$(mtype -i "$img" ::ALPHA/NEWNAME.TXT; attrs "$img" ::ALPHA/NEWNAME.TXT)" $'long\r\nA'

    img="$work/move$bits.img"
    cp "$base" "$img"
    got=$(run "$img" --keys '++++++R\ALPHA\SUB\MOVED.TXT{Enter}')
    expect "$t: Rename into another directory: the page" is "$(page_copies "$got" DUP.TXT)" $'\\ZED\n\\ALPHA\\SUB\n\\'
    expect "$t: Rename into another directory: fsck.fat finds the image clean" clean "$img"
    expect "$t: Rename into another directory: the file is in \\ALPHA\\SUB alone" \
        is "$(listing "$img" ::ALPHA/SUB; listing "$img" ::ALPHA | grep -c '^DUP')" \
        $'. <DIR>\n.. <DIR>\nDUP.TXT 6\nMOVED.TXT 7\n0'
    expect "$t: Rename into another directory: content and read-only bit kept" \
        is "$(mtype -i "$img" ::ALPHA/SUB/MOVED.TXT; attrs "$img" ::ALPHA/SUB/MOVED.TXT)" $'diff!\r\nAR'
done

# A full fixed root (16 slots): nothing moves into it until a Delete frees a slot, and
# then the moved file takes that slot.
for bits in 12 16; do
    t="FAT$bits full root"
    img="$work/full$bits.img"
    new_image "$bits" "$img" -r 16
    put "$img" ::DUP.TXT 'root\r\n'
    put "$img" ::TWO.TXT 'two\r\n'
    mmd -i "$img" ::D
    for n in $(seq 10 22); do put "$img" "::F$n" ''; done
    put "$img" ::D/DUP.TXT 'd\r\n'
    put "$img" ::D/TWO.TXT 'two\r\n'
    [ "$(listing "$img" :: | wc -l)" = 16 ] || bad "$t: the fixture's root is not full"
    sum=$(sha256sum <"$img")
    run "$img" --keys '++R\NEW.TXT{Enter}' >/dev/null
    same_bytes "$t: a move into it is refused" "$img" "$sum"
    run "$img" --keys '+DY' >/dev/null
    run "$img" --keys '++R\MOVED.TXT{Enter}' >/dev/null
    expect "$t: after a Delete the move takes the freed slot" \
        is "$(listing "$img" :: | head -3)" $'MOVED.TXT 5\nTWO.TXT 5\nD <DIR>'
    expect "$t: fsck.fat finds the image clean" clean "$img"
done

# A directory whose one cluster is full grows by a cluster for a file moved in.
for bits in 16 32; do
    t="FAT$bits growing directory"
    img="$work/grow$bits.img"
    new_image "$bits" "$img"
    mmd -i "$img" ::D
    for n in $(seq 10 22); do put "$img" "::D/F$n" "$n"; done
    put "$img" ::D/DUP.TXT 'd\r\n'  # with . and ..: 16 slots, one full cluster
    put "$img" ::DUP.TXT 'root\r\n'
    run "$img" --keys '++R\D\MOVED.TXT{Enter}' >/dev/null
    expect "$t: fsck.fat finds the image clean" clean "$img"
    expect "$t: the moved file is the directory's 17th entry" \
        is "$(listing "$img" ::D | wc -l; listing "$img" ::D | tail -1; mtype -i "$img" ::D/MOVED.TXT)" $'17\nMOVED.TXT 6\nroot\r'
done

# A long name over two sectors of a FAT12 root: deleting the file takes every part.
img="$work/long.img"
new_image 12 "$img"
for n in $(seq 10 22); do put "$img" "::S$n" ''; done
put "$img" '::A rather long file name, forty chars.txt' 'one\r\n'
mmd -i "$img" ::D
put "$img" '::D/A rather long file name, forty chars.txt' 'two\r\n'
run "$img" --keys '+DY' >/dev/null
expect "long name across sectors: fsck.fat finds the image clean" clean "$img"
expect "long name across sectors: no part of it is left" \
    is "$(listing "$img" :: | tail -2; mdir -a -i "$img" :: | grep -c forty)" $'S22 0\nD <DIR>\n0'

# Floppies from the smallest to the largest, and a FAT32 volume of 5 GiB whose files lie
# past its first 4 GiB.
for kib in 160 180 320 360 720 1200 1440 2880; do
    img="$work/floppy$kib.img"
    rm -f "$img"
    mkfs.fat -C "$img" "$kib" >/dev/null
    mmd -i "$img" ::D
    put "$img" ::D/DUP.TXT 'one'
    put "$img" ::DUP.TXT 'two'
    got=$(run "$img" --keys '+DY')
    expect "$kib KiB floppy: Delete" is "$(page_copies "$got" DUP.TXT; listing "$img" ::D | tail -1)" $'\\\n.. <DIR>'
    expect "$kib KiB floppy: fsck.fat finds it clean" clean "$img"
done
img="$work/huge.img"
mkfs.fat -C -F 32 "$img" $((5 * 1024 * 1024)) >/dev/null
next_free "$img" 1300000
mmd -i "$img" ::D
put "$img" ::D/FAR.TXT 'far out'
put "$img" ::FAR.TXT 'far out'
expect "5 GiB FAT32: Compare past 4 GiB" is "$(run "$img" --keys C | sed -n 3p)" 'Files are identical'
run "$img" --keys '+DY' >/dev/null
expect "5 GiB FAT32: Delete past 4 GiB, fsck.fat finds it clean" clean "$img"
expect "5 GiB FAT32: Delete past 4 GiB" is "$(listing "$img" :: | tail -1)" 'FAR.TXT 7'

# A disk with two FAT partitions: the first one unless --partition names another.
disk="$work/disk.img"
second=$((34816 * 512))
rm -f "$disk"
truncate -s $((second + 1474560)) "$disk"
mkfs.fat -F 16 --offset 2048 "$disk" 16384 >/dev/null 2>&1
mkfs.fat -F 12 --offset 34816 "$disk" 1440 >/dev/null 2>&1
partition "$disk" 1 0x06 2048 32768
partition "$disk" 2 0x01 34816 2880
for at in 1M $second; do
    mmd -i "$disk@@$at" ::P
    put "$disk@@$at" ::P/DUP.TXT "at $at"
    put "$disk@@$at" ::DUP.TXT "at $at"
done
sum=$(sha256sum <"$disk")
size_shown() { sed -n 4p <<<"$1" | awk '{ print $NF }'; }  # of the first copy, row 3
got=$(run "$disk" --keys 'A')
expect "partitioned: the first FAT partition by default" is "$(size_shown "$got")" 5
got=$(run "$disk" --partition 2 --keys 'A')
expect "partitioned: --partition 2" is "$(size_shown "$got")" $((3 + ${#second}))
same_bytes "partitioned: runs that change nothing" "$disk" "$sum"
run "$disk" --partition 2 --keys '+DY' >/dev/null
dd if="$disk" of="$work/second.img" bs=512 skip=34816 count=2880 status=none
expect "partitioned: Delete in partition 2, fsck.fat finds it clean" clean "$work/second.img"
expect "partitioned: Delete in partition 2 only" \
    is "$(listing "$disk@@$second" ::P; listing "$disk@@1M" ::P | tail -1)" $'. <DIR>\n.. <DIR>\nDUP.TXT 5'
got=$(run "$disk" --partition 3 --keys '')
rc=$?
expect "partitioned: a partition the disk lacks is refused" \
    is "$got ($rc)" "vardolin: $disk: partition 3 is empty: its slot of the partition table is unused (used: 1, 2) (2)"

# Refused before anything starts: one line on standard error, status 2, nothing on
# standard output, the file untouched to its times.
not_fat="$work/notes.txt"
for n in $(seq 100); do printf 'not a disk image\n'; done >"$not_fat"
flat="$work/flat.img"
new_image 12 "$flat"
mmd -i "$flat" ::SUB
locked="$work/locked.img"
new_image 12 "$locked"
refusal() {
    local name=$1 want=$2 file=$3
    shift 3
    local sum before out err rc
    sum=$(sha256sum <"$file")
    touch -a -d '2001-01-01 00:00:00' "$file"  # before its change time: a read would move it on
    before=$(stat -c '%X %Y %Z' "$file")
    out=$(timeout 20 "$bin" --keys q "$@" 2>"$work/err")
    rc=$?
    err=$(cat "$work/err")
    if [[ $rc == 2 && -z "$out" && "$err" == "vardolin: $want" ]]; then ok "$name"; else bad "$name (status $rc: $err)"; fi
    expect "$name: the file untouched" is "$(stat -c '%X %Y %Z' "$file"; sha256sum <"$file")" "$before"$'\n'"$sum"
}
refusal "no FAT image" "$not_fat: no FAT boot sector (no jump instruction)" "$not_fat" --drive "$not_fat"
refusal "--partition of a volume image" "$flat: is a FAT volume, not a partitioned disk" "$flat" --drive "$flat" --partition 1
refusal "--partition of a directory" "$work: is a directory; --partition 4 needs a disk image" "$flat" --drive "$work" --partition 4
exec 9<"$locked"
flock -x 9
refusal "an image another program holds locked" "$locked: is in use by another program" "$locked" --drive "$locked"
exec 9<&-
refusal "standard output redirected onto a directory of the image" "cannot redirect standard output to SUB: access denied" \
    "$flat" --drive "$flat" '>SUB'
put "$flat" ::KEYS.TXT 'q'
sum=$(sha256sum <"$flat")
got=$(run "$flat" --keys q '<KEYS.TXT')
expect "standard input from a file of the image" is "$(tail -1 <<<"$got")" '=ended 0'
same_bytes "standard input from a file of the image" "$flat" "$sum"

# The demo image holds the demo drive's names, attributes and contents.
demo="$work/demo.img"
bash "$here/../demo/make-image.sh" "$demo" "$1/setdosattr" >/dev/null
expect "demo image: fsck.fat finds it clean" clean "$demo"
expect "demo image: the read-only and hidden copies" \
    is "$(attrs "$demo" ::BACKUP/FORMAT.COM; attrs "$demo" ::GAMES/SAVE.DAT; attrs "$demo" ::PRIVATE)" $'AR\nAH\nH'
bash "$here/../demo/make-drive.sh" "$work/demo-drive" "$1/setdosattr"
names_of() { grep '^     [^ ]' <<<"$1"; }
expect "demo image: the names of the demo drive's page" \
    is "$(names_of "$(run "$demo" --keys '')")" "$(names_of "$(run "$work/demo-drive" --keys '')")"
expect "demo image: a file's content" is "$(mtype -i "$demo" ::UTIL/OLD/LIST.COM)" $'list, a pager, v1\r'

exit $fail
