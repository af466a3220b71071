#!/bin/bash
# The DOS build under DOSBox without XMS on a floppy of 3,000 files, 100 names in each
# of 30 directories. With the memory DOSBox leaves free, the whole floppy is listed as
# the stand-in lists it. With so little memory left (LEAVE.COM first) that the heap is
# the rest of the program's data segment alone, more files than that holds: the memory
# notice, then after a key the one for the duplicates (the catalogue took the heap, so
# no group can be built), then the page that says so, with Quit only, and Quit, back in
# the start directory with the screen cleared. $1 is the build folder.
. "$(dirname "$0")/setup.sh" "$1"

tree="$work/tree"
for d in $(seq -w 1 30); do
    mkdir -p "$tree/D$d"
    for f in $(seq -w 1 100); do : >"$tree/D$d/F$f.DAT"; done
done
img="$work/big.img"
new_image 12 "$img"
mcopy -s -i "$img" "$tree"/* ::/

# KEYS|LINE|TEXT: after those keys, line LINE of the dump (0-24 the screen rows, 25 the
# cursor, 27 how the run stopped) is TEXT.
checks=(
    "|21| Not enough memory: not every file was catalogued"
    "|23| Press any key to continue"
    "|27|=waiting"
    "x|21| Not enough memory: not every duplicate is listed"
    "x|0|$header"
    "xx|2|     Not enough memory to list the duplicates"
    "xx|23|     Commands: Quit"
    "xx|25|=cursor 2,5"
    "xxQ|2|"
    "xxQ|23|"
    "xxQ|25|=cursor 0,0"
    "xxQ|26|=cwd \\"
    "xxQ|27|=ended 0"
)
one "$img" "3,000 files in conventional memory" "" "" 1 DOSBOX_XMS=false
one "$img" "3,000 files in conventional memory, a later page" "" "{PgDn}{PgDn}{PgDn}" 2 DOSBOX_XMS=false
verdicts 2

little=$(data_segment_only)
declare -A dumps
for c in "${checks[@]}"; do
    IFS='|' read -r keys line want <<<"$c"
    [ -n "${dumps[x$keys]+set}" ] || dumps[x$keys]=$(DOSBOX_XMS=false DOSBOX_LEAVE=$little bash "$runner" "$build" "$img" "$keys" 2>&1)
    got=$(sed -n "$((line + 1))p" <<<"${dumps[x$keys]}")
    if [ "$got" == "$want" ]; then
        ok "keys '$keys', line $line: $want"
    else
        bad "keys '$keys', line $line: \"$got\", not \"$want\""
    fi
done
exit $fail
