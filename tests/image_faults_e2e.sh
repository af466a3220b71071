#!/bin/bash
# Changes to FAT images cut short: entry_cut (vardolin with its image writes counted) is
# killed just after each write of a Delete, a read-only Delete, a Rename in place and a
# move in turn, and breakpoints stop vardolin between the DOS calls of one command.
# Every image left behind is judged by fsck.fat -n: clean, or lost clusters, a long name
# left without its entry (both of which fsck.fat drops by itself), FAT copies caught
# between two writes or a free count lower than it is; a move cut between its two
# directory writes may leave the moved file in both its places, never in none. Every
# file keeps its content. $1 is the build folder.
set -u
bin="$1/vardolin"
cut="$1/tests/entry_cut"
here=$(dirname "$0")
. "$here/support/dump.sh"
. "$here/support/image.sh"

# files IMAGE: every file as "PATH SHA256" in walk order.
files() {
    local p
    walk "$1" | while IFS= read -r p; do
        printf '%s %s\n' "$p" "$(mtype -i "$1" "::${p//\\//}" | sha256sum | cut -c1-16)"
    done
}

# harmless FROM TO < FSCK-OUTPUT: the problems no interruption may leave, one a line
# (nothing when all is well). FROM and TO are the two places of a moved file as fsck
# names them ("/DUP.TXT", "/D/MOVED.TXT"), or empty.
harmless() {
    awk -v from="$1" -v to="$2" '
        /^fsck\.fat / || /^Leaving filesystem unchanged\./ || / files, [0-9]+\/[0-9]+ clusters$/ || /^$/ { next }
        /^FATs differ but appear to be intact\.$/ || /^  Using first FAT\.$/ { next }
        /^Reclaimed [0-9]+ unused clusters? \([0-9]+ bytes\)( in [0-9]+ chains?)?\.$/ { next }
        # A long name left by its entry: fsck.fat drops it on its own, as lost clusters.
        /^Orphaned long file name part ".*"$/ || /^  Auto-deleting\.$/ { next }
        /^Free cluster summary wrong \([0-9]+ vs\. really [0-9]+\)$/ {
            split($0, n, /[( ]/); said = n[5] + 0; really = $NF; sub(/\)$/, "", really)
            if (said <= really + 0) { skip = 1; next }
        }
        skip && /^  Auto-correcting\.$/ { skip = 0; next }
        { skip = 0 }
        # A moved file in both places (named in either order), and the shortening fsck
        # would make.
        from != "" && ($0 == from "  and" || $0 == to "  and") { other = $0 == from "  and" ? to : from; pair = 1; next }
        pair == 1 && $0 == other { pair = 2; next }
        pair == 2 && $0 == "  share clusters." { pair = 3; next }
        pair >= 3 && ($0 == "  Truncating second to 0 bytes." || $0 == from || $0 == to ||
                      /^  File size is [0-9]+ bytes, cluster chain length is 0 bytes\.$/ ||
                      $0 == "  Truncating file to 0 bytes.") { next }
        { pair = 0; print }'
}

# cut_each NAME BASE KEYS CHANGED [MOVED_TO]: KEYS run on a fresh copy of BASE, killed
# after write 1, 2, ... until a run ends by itself. CHANGED is the file the change acts
# on (a DOS path), MOVED_TO where a rename or move takes it ("" for a delete). Each
# image left must pass fsck as harmless allows, every other file must be as it was, and
# the changed file's content must stand under its old or its new name (or be gone, for a
# delete).
cut_each() {
    local name=$1 base=$2 keys=$3 changed=$4 moved=${5:-} img="$work/cut.img" n rc before left
    before=$(files "$base")
    local was
    was=$(sha_of "$before" "$changed")
    for ((n = 1; ; n++)); do
        cp "$base" "$img"
        # (The shell's own word on the kill goes too.)
        rc=$( { VARDOLIN_CUT_AFTER=$n timeout 20 "$cut" --drive "$img" --keys "$keys" >/dev/null; echo $?; } 2>/dev/null)
        local problems from="" to=""
        if [ -n "$moved" ] && [ "${changed%\\*}" != "${moved%\\*}" ]; then
            from=${changed//\\//}
            to=${moved//\\//}
        fi
        problems=$(fsck.fat -n "$img" 2>&1 | harmless "$from" "$to")
        [ $rc = 0 ] && problems=$(fsck.fat -n "$img" 2>&1 | harmless "" "")
        if [ -n "$problems" ]; then
            bad "$name: after write $n: fsck.fat -n"
            sed 's/^/    /' <<<"$problems"
        fi
        left=$(files "$img")
        if ! is_rest "$before" "$left" "$changed" "$moved"; then
            bad "$name: after write $n: the other files"
        fi
        # The changed file: whole wherever it stands, and for a rename never nowhere.
        local at_old at_new old_here=0 new_here=0
        at_old=$(sha_of "$left" "$changed")
        at_new=$(sha_of "$left" "$moved")
        [ -n "$at_old" ] && old_here=1
        [ -n "$at_new" ] && new_here=1
        if [[ ( -n "$at_old" && "$at_old" != "$was" ) || ( -n "$at_new" && "$at_new" != "$was" ) ]]; then
            bad "$name: after write $n: the file's content changed"
        fi
        [ -n "$moved" ] && [ $old_here$new_here = 00 ] && bad "$name: after write $n: the file is lost"
        if [ $rc = 0 ]; then
            [ $old_here$new_here = 0$([ -n "$moved" ] && echo 1 || echo 0) ] ||
                bad "$name: at the end: the change is not whole"
            [ $n -gt 2 ] || bad "$name: the change made fewer than two writes"
            ok "$name: cut after each of its $((n - 1)) writes"
            return
        fi
        [ $rc = 137 ] || { bad "$name: run $n ended with status $rc"; return; }
        [ $n -lt 100 ] || { bad "$name: the change never ended"; return; }
    done
}

# sha_of LIST PATH: the content's sum of PATH in a list of files(), empty when absent.
sha_of() { awk -v p="$2" '$1 == p { print $2 }' <<<"$1"; }

# is_rest BEFORE AFTER CHANGED MOVED: the file lists agree but for the changed file.
is_rest() {
    local keep='$1 != a && $1 != b'
    [ "$(awk -v a="$3" -v b="$4" "$keep" <<<"$1")" = "$(awk -v a="$3" -v b="$4" "$keep" <<<"$2")" ]
}

# FAT12: a long-named file of 400 clusters, its chain over two FAT sectors, and its
# long name over two root sectors.
f12="$work/f12.img"
new_image 12 "$f12"
for n in $(seq 10 22); do put "$f12" "::S$n" "$n"; done
head -c $((400 * 512)) /dev/urandom >"$work/big"
mcopy -i "$f12" "$work/big" '::A rather long file name, forty chars.txt'
mmd -i "$f12" ::D
put "$f12" '::D/A rather long file name, forty chars.txt' 'short'
put "$f12" ::AFTER.TXT 'after'
cut_each "FAT12 Delete" "$f12" '+DY' '\ARATHE~1.TXT'
cut_each "FAT12 Rename in place" "$f12" '+RSHORT.TXT{Enter}' '\ARATHE~1.TXT' '\SHORT.TXT'

# FAT16: a read-only copy deleted after its bit is cleared: two changes.
f16="$work/f16.img"
new_image 16 "$f16"
mmd -i "$f16" ::DOS
put "$f16" ::DOS/RO.TXT 'read-only copy'
put "$f16" ::RO.TXT 'plain copy'
mattrib -i "$f16" +r ::DOS/RO.TXT
cut_each "FAT16 read-only Delete" "$f16" '+DYY' '\DOS\RO.TXT'
cut_each "FAT16 move" "$f16" '+R\MOVED.TXT{Enter}' '\DOS\RO.TXT' '\MOVED.TXT'

# FAT32: a move into a directory whose one cluster is full; FSInfo kept on the way.
f32="$work/f32.img"
new_image 32 "$f32"
mmd -i "$f32" ::D
for n in $(seq 10 22); do put "$f32" "::D/F$n" "$n"; done
put "$f32" ::D/DUP.TXT 'in D'
head -c 3000 /dev/urandom >"$work/mid"
mcopy -i "$f32" "$work/mid" ::DUP.TXT
cut_each "FAT32 move into a full directory" "$f32" '++R\D\MOVED.TXT{Enter}' '\DUP.TXT' '\D\MOVED.TXT'
cut_each "FAT32 Delete" "$f32" '++DY' '\DUP.TXT'

# Breakpoints between the DOS calls of one command: before the read-only bit is cleared
# nothing is written; between clearing it and the delete the file stands, no longer
# read-only; before a rename nothing is written.
breaks() {
    local name=$1 base=$2 keys=$3 at=$4 img="$work/break.img" sum got
    cp "$base" "$img"
    sum=$(sha256sum <"$img")
    got=$(timeout 20 "$bin" --drive "$img" --keys "$keys" --break "$at" 2>&1)
    [[ $(tail -1 <<<"$got") == "=break $at" ]] || bad "$name: did not stop at $at"
    clean "$img" && ok "$name: fsck.fat finds the image clean" || bad "$name: fsck.fat finds the image clean"
    [ "$(sha256sum <"$img")" = "$sum" ]
}
breaks "stopped before 43h" "$f16" '+DYY' 21:43:1 && ok "stopped before 43h: nothing written" ||
    bad "stopped before 43h: nothing written"
breaks "stopped before 41h" "$f16" '+DYY' 21:41:1 && bad "stopped before 41h: the bit was not cleared"
[ "$(attrs "$work/break.img" ::DOS/RO.TXT)" = A ] && [ "$(mtype -i "$work/break.img" ::DOS/RO.TXT)" = 'read-only copy' ] &&
    ok "stopped before 41h: the copy stands, no longer read-only" || bad "stopped before 41h: the copy stands, no longer read-only"
breaks "stopped before 56h" "$f32" '++R\D\MOVED.TXT{Enter}' 21:56:1 && ok "stopped before 56h: nothing written" ||
    bad "stopped before 56h: nothing written"

exit $fail
