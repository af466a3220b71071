#!/bin/bash
# The DOS build's redirections under DOSBox on a FAT12 floppy and a partitioned FAT16
# disk, against the stand-in on a copy of each: >OUT.TXT and then >>OUT.TXT leave the
# same file on both images (the same bytes, in the same slot, on the same clusters),
# both clean for fsck.fat -n; and >NUL and a device with a path give the stand-in's
# screens and create nothing.
#
# Where DOSBox 0.74 differs from MS-DOS, named here: a file made by 3Ch with CX 0 gets
# no archive bit from DOSBox, where MS-DOS sets it (as the stand-in does); and a key
# read by 07h with standard input at its end (<NUL) never comes from the keyboard, so
# no run under DOSBox with <NUL can be ended by its keys. $1 is the build folder.
. "$(dirname "$0")/setup.sh" "$1"
# same_file KIND AT: >OUT.TXT, then >>OUT.TXT, on the stand-in's and on DOS's copy of
# base.img, whose volume starts AT bytes in.
same_file() {
    local kind=$1 at=$2 words m img
    cp "$work/base.img" "$work/stand-in.img"
    cp "$work/base.img" "$work/dos.img"
    for words in '>OUT.TXT' '>>OUT.TXT'; do
        "$bin" --drive "$work/stand-in.img" --keys q -- "$words" >"$work/want" 2>&1
        bash "$runner" "$build" "$work/dos.img" q "$words" >"$work/got" 2>&1
        same_screen "$kind: $words: the run's end" "$(tail -3 "$work/want")" "$(tail -3 "$work/got")"
        for m in stand-in dos; do
            img="$work/$m.img@@$at"
            mtype -i "$img" ::OUT.TXT >"$work/$m.out" 2>&1
            listing "$img" :: >"$work/$m.slots"
            mshowfat -i "$img" ::OUT.TXT >"$work/$m.fat" 2>&1
            # fsck.fat reads a volume from its first byte.
            dd if="$work/$m.img" of="$work/$m.vol" bs=512 skip=$((at / 512)) status=none
            if out=$(clean "$work/$m.vol"); then ok "$kind: $words: the $m image is clean"; else
                bad "$kind: $words: the $m image"
                echo "$out"
            fi
        done
        grep -q 'Vardolin Version' "$work/stand-in.out" || bad "$kind: $words: the stand-in's OUT.TXT holds no output"
        for what in out slots fat; do
            if cmp -s "$work/stand-in.$what" "$work/dos.$what"; then ok "$kind: $words: the same $what on both images"; else
                bad "$kind: $words: the $what differ between the stand-in's image and DOS's"
                diff <(od -c "$work/stand-in.$what") <(od -c "$work/dos.$what") | head -20 | sed 's/^/    /'
            fi
        done
    done
}
disk "$work/base.img"
same_file "FAT16 disk" $((63 * 512))
floppy "$work/base.img"
same_file "FAT12 floppy" 0
attr_of() { mattrib -i "$1" ::OUT.TXT | sed 's/::.*//; s/ //g'; }
[ "$(attr_of "$work/stand-in.img")" = A ] && [ "$(attr_of "$work/dos.img")" = "" ] &&
    ok "OUT.TXT: archive on the stand-in, none from DOSBox" ||
    bad "OUT.TXT: attributes '$(attr_of "$work/stand-in.img")' on the stand-in, '$(attr_of "$work/dos.img")' from DOSBox"

# Devices: what the stand-in shows, and no entry made.
for words in '>NUL' '>\A\NUL.TXT'; do
    cp "$work/base.img" "$work/stand-in.img"
    cp "$work/base.img" "$work/dos.img"
    want=$("$bin" --drive "$work/stand-in.img" --keys q -- "$words" 2>&1)
    got=$(bash "$runner" "$build" "$work/dos.img" q "$words" 2>&1)
    same_screen "$words" "$want" "$got"
    for m in stand-in dos; do
        if [ "$(mdir -/ -a -b -i "$work/$m.img" :: | sort)" = "$(mdir -/ -a -b -i "$work/base.img" :: | sort)" ]; then
            ok "$words: no entry made on the $m image"
        else
            bad "$words: the $m image has other entries"
        fi
    done
done
exit $fail
