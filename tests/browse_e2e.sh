#!/bin/bash
# End-to-end runs of the browser: vardolin headless on fixture trees, each run's dump
# (screen rows, cursor, current directory, end) compared with the screen expected.
# $1 is the build folder.
set -u
bin="$1/vardolin"
. "$(dirname "$0")/support/dump.sh"

# Two groups: DUP.TXT in \DOS and \, README.DOC in \DOS, \UTIL\OLD and \UTIL (walk order).
small="$work/small"
mkdir -p "$small/dos" "$small/util/old"
echo one >"$small/dup.txt"
echo two >"$small/dos/dup.txt"
echo r >"$small/dos/readme.doc"
echo r >"$small/util/readme.doc"
echo r >"$small/util/old/readme.doc"
echo z >"$small/zed.txt"

first_page=(0="$header" 2='     DUP.TXT' 3='        \DOS' 4='        \' 5='     README.DOC'
            6='        \DOS' 7='        \UTIL\OLD' 8='        \UTIL')
readme_page=(0="$header" 2='     README.DOC' 3='        \DOS' 4='        \UTIL\OLD' 5='        \UTIL')

check "start" "$small" "" \
    "$(render "${first_page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "up on row 2 and row 3 of the first page" "$small" "-{Down}{Up}" \
    "$(render "${first_page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "down onto a directory line" "$small" "{Down}{Down}+" \
    "$(render "${first_page[@]}" 23="$cmd_name"; trailer 5,5 '\' waiting)"
check "down on last_row moves the page by one group" "$small" "{Down}+++++{Down}" \
    "$(render "${readme_page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "down on last_row at the end of the list" "$small" "++++++{Down}+++{Down}" \
    "$(render "${readme_page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "down on last_row at the end of the list, cursor then moves again" "$small" "++++++++++{Down}+" \
    "$(render "${readme_page[@]}" 23="$cmd_dir"; trailer 3,8 '\' waiting)"
check "page down on the last page" "$small" "{PgDn}" \
    "$(render "${readme_page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "page down twice stays on the last group" "$small" "{PgDn}p" \
    "$(render "${readme_page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "page up back to the first page" "$small" "{PgDn}++{PgUp}" \
    "$(render "${first_page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "view on a name line does nothing" "$small" "+-Vv" \
    "$(render "${first_page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "view on a directory line" "$small" "+v" \
    "$(render "${first_page[@]}" 0='Viewing file DUP.TXT from directory \DOS' 23="$cmd_dir"
       trailer 3,8 '\' waiting)"
check "view stays until the page is next drawn with the header" "$small" "++++++++++v{PgDn}" \
    "$(render "${readme_page[@]}" 0='Viewing file README.DOC from directory \UTIL' 23="$cmd_name"
       trailer 2,5 '\' waiting)"
check "keys that are no command" "$small" "x1{F1}{Home}{Left}{Enter}{Esc} {Ctrl-C}" \
    "$(render "${first_page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "commands on the wrong kind of line" "$small" "vdr{Down}ac" \
    "$(render "${first_page[@]}" 23="$cmd_dir"; trailer 3,8 '\' waiting)"
check "Q ends" "$small" "++Q" "$(render; trailer 0,0 '\' 'ended 0')"
check "q ends and the start directory is back" "$small" "{PgDn}q" \
    "$(render; trailer 0,0 '\UTIL\OLD' 'ended 0')" --start '\UTIL\OLD'
check "keys after q are not read" "$small" "qP" "$(render; trailer 0,0 '\' 'ended 0')"

# Eight groups of two copies: six fit on a page (rows 2-19), the seventh would need row 22.
many="$work/many"
mkdir -p "$many/a" "$many/b"
for n in 1 2 3 4 5 6 7 8; do echo "$n" >"$many/a/f$n.txt"; echo "$n" >"$many/b/f$n.txt"; done
pages() {  # pages FIRST LAST: the groups Ffirst..Flast from row 2
    local -a out=(0="$header")
    local row=2 n
    for ((n = $1; n <= $2; n++)); do
        out+=("$row=     F$n.TXT" "$((row + 1))=        \\A" "$((row + 2))=        \\B")
        row=$((row + 3))
    done
    render "${out[@]}" 23="$cmd_name"
}
check "the group that does not fit ends the page" "$many" "" "$(pages 1 6; trailer 2,5 '\' waiting)"
check "page down anchors on the group after last_row" "$many" "P" "$(pages 7 8; trailer 2,5 '\' waiting)"
check "page up from there goes back to the first group" "$many" "PU" "$(pages 1 6; trailer 2,5 '\' waiting)"
check "down on last_row lands by the old anchor's count" "$many" "+++++++++++++++++{Down}" \
    "$(pages 2 7; trailer 17,5 '\' waiting)"
check "up onto row 2 goes back one group" "$many" "P{Down}{Up}" "$(pages 6 8; trailer 2,5 '\' waiting)"

# No name occurs twice.
none="$work/none"
mkdir -p "$none/dos"
echo a >"$none/a.txt"
echo b >"$none/dos/b.txt"
check "no duplicates: only q acts" "$none" "+-PUVACDR" \
    "$(render 0="$header" 2='     No duplicate file names found' 23='     Commands: Quit'
       trailer 2,5 '\' waiting)"
check "no duplicates: q ends" "$none" "PUq" "$(render; trailer 0,0 '\' 'ended 0')"

# A group of 19 copies is more than a page holds: two pages of its own, 18 copies and 1.
big="$work/big"
for n in $(seq 1 19); do mkdir -p "$big/d$n"; echo x >"$big/d$n/big.txt"; done
mkdir -p "$big/zz"
echo y >"$big/zz/tail.txt"
echo y >"$big/tail.txt"
big_first=(0="$header" 2="$(printf '%-40s%s' '     BIG.TXT' 'copies 1-18 of 19')")
row=3
for n in 1 10 11 12 13 14 15 16 17 18 19 2 3 4 5 6 7 8; do  # DOS order of the names
    big_first+=("$row=        \\D$n")
    row=$((row + 1))
done
big_last=(0="$header" 2="$(printf '%-40s%s' '     BIG.TXT' 'copy 19 of 19')" 3='        \D9')
tail_page=(0="$header" 2='     TAIL.TXT' 3='        \' 4='        \ZZ')
check "a group of 19 copies: its first slice" "$big" "" \
    "$(render "${big_first[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "page down: the slice of its last copy" "$big" "P" \
    "$(render "${big_last[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "down off its last copy: the next group" "$big" "P++" \
    "$(render "${tail_page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "up from there: back on its last slice" "$big" "P++-" \
    "$(render "${big_last[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "view on the last slice names that copy" "$big" "P+v" \
    "$(render "${big_last[@]}" 0='Viewing file BIG.TXT from directory \D9' 23="$cmd_dir"
       trailer 3,8 '\' waiting)"

# Too little memory for every group: the smallest heap that lists everything, less one
# byte, makes the last group fail. The user is told, then the page lists the rest.
memory_told() {
    timeout 20 "$bin" --drive "$small" --memory "$1" --keys "" | grep -q "Not enough memory"
}
low=0
high=1048576
if memory_told "$high"; then
    bad "even $high bytes are not enough"
else
    while ((high - low > 1)); do
        mid=$(((low + high) / 2))
        if memory_told "$mid"; then low=$mid; else high=$mid; fi
    done
    got=$(timeout 20 "$bin" --drive "$small" --memory "$low" --keys "" | grep -c "Not enough memory: not every duplicate is listed")
    if [[ "$got" == 1 ]]; then ok "the last group's allocation fails: notice"; else
        bad "no notice for the group that could not be made"; fi
    check "the last group's allocation fails: the page lists the rest" "$small" "x" \
        "$(render 0="$header" 2='     DUP.TXT' 3='        \DOS' 4='        \' 23="$cmd_name"
           trailer 2,5 '\' waiting)" --memory "$low"
fi

exit $fail
