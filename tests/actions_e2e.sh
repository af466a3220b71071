#!/bin/bash
# End-to-end runs of the file actions: vardolin headless on fixture trees, each run's
# dump compared with the screen expected and the tree checked on disk afterwards.
# $1 is the build folder.
set -u
bin="$1/vardolin"
setdosattr="$1/setdosattr"
check_timeout=120  # the copies of 4 GiB are read through
. "$(dirname "$0")/support/dump.sh"
export TZ=UTC

# A page row with text from column 40.
at40() { printf '%-40s%s' "$1" "$2"; }

# disk NAME TEST...: a check of the tree after a run.
disk() {
    local name="$1"
    shift
    if "$@"; then ok "$name"; else bad "$name"; fi
}

# A fresh tree in $d: DUP.TXT in \DOS (read-only), \ (hidden) and \UTIL (longer);
# TWO.TXT in \DOS and \UTIL, differing in byte 5.
fresh() {
    d="$work/$1"
    rm -rf "$d"
    mkdir -p "$d/dos" "$d/util"
    printf 'same\n' >"$d/dos/dup.txt"
    printf 'same\n' >"$d/dup.txt"
    printf 'diff!\n' >"$d/util/dup.txt"
    printf 'abcdefgh' >"$d/dos/two.txt"
    printf 'abcdXfgh' >"$d/util/two.txt"
    touch -d '1987-03-07 14:05:38' "$d/dos/dup.txt"
    touch -d '2000-12-31 00:00:00' "$d/dup.txt"
    touch -d '1999-01-01 13:00:00' "$d/util/dup.txt"
    chmod 444 "$d/dos/dup.txt"
    "$setdosattr" 0x22 "$d/dup.txt"
}

page=(0="$header" 2='     DUP.TXT' 3='        \DOS' 4='        \' 5='        \UTIL'
      6='     TWO.TXT' 7='        \DOS' 8='        \UTIL')

# Attribute
fresh attr
check "attribute: a line beside each copy" "$d" "a" \
    "$(render "${page[@]}" 3="$(at40 '        \DOS' '   RA  3/ 7/87 02:05:38pm          5')" \
              4="$(at40 '        \' '   HA 12/31/100 12:00:00am          5')" \
              5="$(at40 '        \UTIL' '    A  1/ 1/99 01:00:00pm          6')" \
              23="$cmd_name"; trailer 2,5 '\' waiting)"
# View from a row below the new anchor's page: the page starts from TWO.TXT.
check "attribute: the group becomes the anchor" "$d" "++++a+v" \
    "$(render 0='Viewing file TWO.TXT from directory \DOS' 2='     TWO.TXT' 3='        \DOS' \
              4='        \UTIL' 23="$cmd_dir"; trailer 7,8 '\' waiting)"

# Compare
fresh cmp
check "compare: the reports of every pair" "$d" "C" \
    "$(render 0='Comparing files \DOS\DUP.TXT and \DUP.TXT' 1='Comparing 5 bytes' \
              2='Files are identical' 3='Comparing files \DOS\DUP.TXT and \UTIL\DUP.TXT' \
              4='Size of files not equal' 5='Comparing files \DUP.TXT and \UTIL\DUP.TXT' \
              6='Size of files not equal' 23=' Press any key to continue'
       trailer 24,0 '\' waiting)"
check "compare: any key brings the page back" "$d" "C{Esc}" \
    "$(render "${page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "compare: the first differing byte" "$d" "++++c" \
    "$(render 0='Comparing files \DOS\TWO.TXT and \UTIL\TWO.TXT' 1='Comparing 8 bytes' \
              2='Files not equal at byte 5' 23=' Press any key to continue'
       trailer 24,0 '\' waiting)"
check "compare: then the page from that group" "$d" "++++c " \
    "$(render 0="$header" 2='     TWO.TXT' 3='        \DOS' 4='        \UTIL' 23="$cmd_name"
       trailer 2,5 '\' waiting)"
disk "compare: nothing changed on disk" \
    bash -c "[[ \$(cat '$d/dos/dup.txt' '$d/dup.txt' '$d/util/dup.txt') == \$'same\nsame\ndiff!' ]]"

# Copies of 4 GiB and more: the entries give the largest 32-bit size, the reads go on,
# and the difference gets its true position. Sparse files: no disk space is used.
big="$work/big"
mkdir -p "$big/a" "$big/b"
for f in a b; do truncate -s 4294967595 "$big/$f/huge.dat"; done
printf 'x' | dd of="$big/b/huge.dat" bs=1 seek=4294967595 conv=notrunc status=none
printf 'y' | dd of="$big/a/huge.dat" bs=1 seek=4294967595 conv=notrunc status=none
check "compare: past 4 GiB the byte keeps its true position" "$big" "C" \
    "$(render 0='Comparing files \A\HUGE.DAT and \B\HUGE.DAT' 1='Comparing 4294967295 bytes' \
              2='Files not equal at byte 4294967596' 23=' Press any key to continue'
       trailer 24,0 '\' waiting)"
rm -rf "$big"

# Delete
fresh del
check "delete: the question" "$d" "{Down}{Down}d" \
    "$(render "${page[@]}" 1=' Confirm delete of file DUP.TXT in directory \' 23="$cmd_dir"
       trailer 2,0 '\' waiting)"
check "delete: refused with n" "$d" "{Down}{Down}dn" \
    "$(render "${page[@]}" 23="$cmd_dir"; trailer 4,8 '\' waiting)"
disk "delete: refused, the copy stays" test -f "$d/dup.txt"
check "delete: a hidden copy goes without a second question" "$d" "{Down}{Down}dy" \
    "$(render 0="$header" 2='     DUP.TXT' 3='        \DOS' 4='        \UTIL' 5='     TWO.TXT' \
              6='        \DOS' 7='        \UTIL' 23="$cmd_name"; trailer 2,5 '\' waiting)"
disk "delete: gone from disk" test ! -e "$d/dup.txt"
disk "delete: the other copies stay" test -f "$d/dos/dup.txt" -a -f "$d/util/dup.txt"
fresh del
check "delete: the read-only question" "$d" "+DY" \
    "$(render "${page[@]}" 1=' This file is marked Read Only.  Delete OK? (Y/N)' 23="$cmd_dir"
       trailer 2,0 '\' waiting)"
for key in N '{Esc}' '{Up}' '{Enter}'; do
    check "delete: read-only refused with $key" "$d" "+DY$key" \
        "$(render "${page[@]}" 23="$cmd_dir"; trailer 3,8 '\' waiting)"
done
disk "delete: read-only refused, copy and bit stay" \
    bash -c "test -f '$d/dos/dup.txt' && [[ \$(stat -c %a '$d/dos/dup.txt') == 444 ]]"
check "delete: read-only accepted with y" "$d" "+Dyy" \
    "$(render 0="$header" 2='     DUP.TXT' 3='        \' 4='        \UTIL' 5='     TWO.TXT' \
              6='        \DOS' 7='        \UTIL' 23="$cmd_name"; trailer 2,5 '\' waiting)"
disk "delete: the read-only copy is gone" test ! -e "$d/dos/dup.txt"

# Rename
fresh ren
check "rename: the prompt and the word at column 40" "$d" "++rNEW" \
    "$(render "${page[@]}" 1=' Enter new filename for file DUP.TXT in directory \' \
              4="$(at40 '        \' 'NEW')" 23="$cmd_dir"; trailer 4,43 '\' waiting)"
check "rename: a new name in the root" "$d" "++rNEW.TXT{Enter}" \
    "$(render 0="$header" 2='     DUP.TXT' 3='        \DOS' 4='        \UTIL' 5='     TWO.TXT' \
              6='        \DOS' 7='        \UTIL' 23="$cmd_name"; trailer 2,5 '\' waiting)"
disk "rename: \\NEW.TXT made, \\DUP.TXT gone" test -f "$d/NEW.TXT" -a ! -e "$d/dup.txt"
fresh ren
for typed in '\DOS\DUP.TXT' 'DUP.TXT' '..\..\X' 'C:..\X' 'D:\X' '\NODIR\X'; do
    check "rename: $typed is refused" "$d" "++r$typed{Enter}" \
        "$(render "${page[@]}" 4="$(at40 '        \' "$typed")" 23="$cmd_dir"
           trailer 4,8 '\' waiting)"
done
disk "rename: refused, the tree unchanged" \
    bash -c "[[ \$(cd '$d' && find . | sort | tr '\n' ' ') == '. ./dos ./dos/dup.txt ./dos/two.txt ./dup.txt ./util ./util/dup.txt ./util/two.txt ' ]]"
disk "rename: nothing made outside the drive" test ! -e "$work/X" -a ! -e "$work/x"
check "rename: a move into another directory" "$d" "P++R\\DOS\\MOVED.TXT{Enter}" \
    "$(render 0="$header" 2='     TWO.TXT' 3='        \DOS' 23="$cmd_name"; trailer 2,5 '\' waiting)"
disk "rename: moved from \\UTIL to \\DOS" \
    bash -c "[[ \$(cat '$d/dos/MOVED.TXT') == abcdXfgh ]] && test ! -e '$d/util/two.txt'"
fresh ren
check "rename: the second word serves the next Rename" "$d" "++rA.TXT B.TXT{Enter}++r" \
    "$(render 0="$header" 2='     DUP.TXT' 3='        \DOS' 4='     TWO.TXT' 5='        \DOS' \
              6='        \UTIL' 23="$cmd_name"; trailer 2,5 '\' waiting)"
disk "rename: both words used" test -f "$d/A.TXT" -a -f "$d/util/B.TXT"
fresh ren
got=$(timeout 60 "$bin" --drive "$d" --keys "++r{Ctrl-Z}r" 2>&1)
if [[ "$(tail -3 <<<"$got")" == "$(trailer 4,8 '\' waiting)" && "$(sed -n 2p <<<"$got")" == "" ]]; then
    ok "rename: Ctrl-Z renames nothing, and the next Rename returns at once"
else
    bad "rename: Ctrl-Z"
    sed 's/^/    /' <<<"$got"
fi
disk "rename: after Ctrl-Z the tree is unchanged" test -f "$d/dup.txt" -a -f "$d/util/dup.txt"

exit $fail
