# Sourced by the DOS build's tests, with the build folder as its argument: the stand-in
# ($bin), the DOSBox runner ($runner), the shared test support (a work folder, ok, bad,
# the images' tools), the tree both machines are run on, written into a FAT image in a
# fixed slot order, on a floppy or on the FAT16 disk DOSBox mounts as a hard disk, the
# big hard disks of tools/dos/disktree.cpp, and one run of both machines judged (one).
#
# Every name has an extension (DOSBox shows a name without one as "NAME."). The groups,
# in page order: CFG.SYS (sizes differ), DIFF.DAT (same size, differs at byte 100),
# HID.SYS (one copy hidden), MOVE.TXT, README.TXT (three equal copies, one other),
# RO.TXT (the \DOS copy read-only), SAME.DAT (equal) and ZBIG.TXT in 25 directories,
# which takes pages of its own. \C is empty, for a move.
set -u
build=$(realpath "$1")
bin="$build/vardolin"
dos_tests=$(dirname "${BASH_SOURCE[0]}")
. "$dos_tests/../support/dump.sh"
. "$dos_tests/../support/image.sh"
runner="$dos_tests/../../tools/dos/dosbox-keys.sh"
. "$dos_tests/../../tools/dos/load.bash"

# same_screen WHAT WANT GOT: the DOS run's dump GOT is the stand-in's WANT; else both
# are shown as a diff.
same_screen() {
    if [ "$3" == "$2" ]; then
        ok "$1: as on the stand-in"
    else
        bad "$1: differs from the stand-in"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/    /'
    fi
}

# fill IMAGE: the tree into an empty image.
fill() {
    local img=$1 k hundred
    hundred=$(printf '%0100d' 0)
    put "$img" ::CFG.SYS 'files=20\r\n'
    put "$img" ::README.TXT 'read me\r\n'
    put "$img" ::HID.SYS 'hidden\r\n'
    mattrib -i "$img" +h ::HID.SYS
    put "$img" ::RO.TXT 'ro\r\n'
    mmd -i "$img" ::A ::B ::C ::BACKUP ::DOS ::GAMES ::UTIL
    put "$img" ::A/DIFF.DAT "${hundred}A\r\n"
    put "$img" ::A/MOVE.TXT 'move a\r\n'
    put "$img" ::A/SAME.DAT 'same\r\n'
    put "$img" ::B/DIFF.DAT "${hundred}B\r\n"
    put "$img" ::B/MOVE.TXT 'move b\r\n'
    put "$img" ::B/SAME.DAT 'same\r\n'
    put "$img" ::BACKUP/CFG.SYS 'files=30\r\nbuffers=20\r\n'
    put "$img" ::DOS/README.TXT 'read me\r\n'
    put "$img" ::DOS/RO.TXT 'ro\r\n'
    mattrib -i "$img" +r ::DOS/RO.TXT
    put "$img" ::GAMES/README.TXT 'read me\r\n'
    put "$img" ::UTIL/README.TXT 'other text\r\n'
    put "$img" ::UTIL/HID.SYS 'hidden\r\n'
    for k in $(seq -w 1 25); do
        mmd -i "$img" "::D$k"
        put "$img" "::D$k/ZBIG.TXT" "big $k\r\n"
    done
}

# floppy FILE: the tree on a 1.44 MB FAT12 floppy.
floppy() {
    new_image 12 "$1"
    fill "$1"
}

# empty_disk FILE CYLINDERS: an MBR disk of 16 heads, 63 sectors a track and that many
# cylinders, its one FAT16 partition (512-byte clusters) from sector 63 to the end, as
# DOSBox's -t hdd takes it; mtools reaches the volume as FILE@@32256.
empty_disk() {
    local file=$1 sectors=$(($2 * 16 * 63))
    rm -f "$file"
    truncate -s $((sectors * 512)) "$file"
    mkfs.fat -F 16 -s 1 -h 63 -g 16/63 --offset 63 "$file" $(((sectors - 63) / 2)) >/dev/null 2>&1
    partition "$file" 1 0x06 63 $((sectors - 63))
}

# disk FILE: the tree on a disk of 33 cylinders.
disk() {
    empty_disk "$1" 33
    fill "$1@@$((63 * 512))"
}

# hard_disk FILE FILES: a hard disk of FILES files as tools/dos/disktree.cpp lays them
# out (30 a directory, groups of 2 to 40 copies), written in one mcopy -s, with a
# cluster for every file and directory slot and a tenth more.
hard_disk() {
    local file=$1 files=$2 tree
    tree=$(mktemp -d -p "$work")/tree
    "$build/disktree" "$tree" "$files" >/dev/null || return 1
    empty_disk "$file" $(((files * 11 / 10 + files / 10 + 4200) / 1008 + 1))
    mcopy -s -i "$file@@$((63 * 512))" "$tree"/* ::/
    rm -rf "${tree%/tree}"
}

# files IMAGE: every entry with its size, attributes shown by mdir, date and time, one
# line each behind its full path, sorted; the slot order left out.
files() {
    mdir -/ -a -i "$1" :: | awk '
        /^Directory for/ { dir = $3; next }
        /^ / || length($0) < 30 || /^\.  / || /^\.\. / { next }
        { print dir " " $0 }' | sort
}

# partitioned IMAGE: the image is a hard disk (bigger than any floppy), not a floppy.
partitioned() { [ "$(stat -c %s "$1")" -gt 2949120 ]; }
# at IMAGE: the image as mtools names its FAT volume.
at() { if partitioned "$1"; then echo "$1@@$((63 * 512))"; else echo "$1"; fi; }
# volume IMAGE: the FAT volume on its own, for fsck.fat.
volume() {
    if partitioned "$1"; then
        dd if="$1" of="$1.vol" bs=512 skip=63 status=none
        echo "$1.vol"
    else
        echo "$1"
    fi
}

# one IMAGE NAME START KEYS N [VARIABLE=VALUE...]: both machines on copies of IMAGE, the
# DOS run with those variables of dosbox-keys.sh (DOSBOX_XMS=false, DOSBOX_LEAVE=BYTES): the screens
# must be the same and, when the stand-in changed its image, both images must hold the
# same files and be clean; the verdicts into $work/verdict.N.
one() {
    local image=$1 name=$2 start=$3 keys=$4 n=$5
    shift 5
    local dir="$work/case$n" want got status
    mkdir -p "$dir"
    cp "$image" "$dir/stand-in.img"
    cp "$image" "$dir/dos.img"
    local -a opts=()
    [ -n "$start" ] && opts=(--start "$start")
    want=$(timeout 20 "$bin" --drive "$dir/stand-in.img" "${opts[@]}" --keys "$keys" 2>&1)
    got=$(env START="$start" "$@" bash "$runner" "$build" "$dir/dos.img" "$keys" 2>&1)
    status=$?
    {
        if [ $status = 0 ] && [ "$got" == "$want" ]; then
            echo "ok: $name: the screen is the stand-in's"
        else
            echo "FAIL: $name: the screen differs from the stand-in's (status $status)"
            diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") | sed 's/^/    /'
        fi
        if cmp -s "$image" "$dir/stand-in.img"; then
            cmp -s "$image" "$dir/dos.img" || echo "FAIL: $name: DOS changed an image the stand-in left"
        else
            local a b
            a=$(files "$(at "$dir/stand-in.img")") b=$(files "$(at "$dir/dos.img")")
            if [ "$a" == "$b" ]; then
                echo "ok: $name: both images hold the same files"
            else
                echo "FAIL: $name: the images hold different files"
                diff <(printf '%s\n' "$a") <(printf '%s\n' "$b") | sed 's/^/    /'
            fi
            for m in stand-in dos; do
                if out=$(clean "$(volume "$dir/$m.img")"); then echo "ok: $name: fsck.fat finds the $m image clean"
                else echo "FAIL: $name: fsck.fat on the $m image"; echo "$out"; fi
            done
        fi
    } >"$work/verdict.$n"
    rm -rf "$dir"
}

# verdicts N: the verdicts of runs 1 to N in order; fail is 1 when one failed.
verdicts() {
    local k
    for ((k = 1; k <= $1; k++)); do cat "$work/verdict.$k"; done
    ! grep -q '^FAIL' "$work"/verdict.* || fail=1
}

# data_segment_only: the DOSBOX_LEAVE for a run in which the program's data segment is all the
# memory it finds: enough to load RUNKEYS and the program (and their environments), not
# a kilobyte more.
data_segment_only() {
    echo $(($(load_bytes "$build/dos/RUNKEYS.COM") + $(load_bytes "$build/dos/VARDOLIN.EXE") + 1024))
}

# loads BYTES: with that much free (LEAVE, no XMS), DOS loads VARDOLIN.EXE (given an
# argument, so it ends at once); 1 when DOS says there is too little memory, and for
# anything else a line on standard error and 2.
loads() {
    local d="$work/load.$1" out
    mkdir -p "$d/d"
    cp "$build/dos/VARDOLIN.EXE" "$build/dos/LEAVE.COM" "$d/d/"
    cat >"$d/dosbox.conf" <<EOT
[dosbox]
memsize=16
[dos]
xms=false
[mixer]
nosound=true
[autoexec]
mount d "$d/d"
d:
leave.com $1 vardolin.exe x >out.txt
exit
EOT
    HOME=$d SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf "$d/dosbox.conf" -exit >/dev/null 2>&1
    out=$(tr -d '\r' <"$d/d/OUT.TXT")
    rm -rf "$d"
    case $out in
        loaded) return 0 ;;
        "not loaded, DOS error 08") return 1 ;;
        *) echo "loads: LEAVE $1 said: $out" >&2; return 2 ;;
    esac
}
