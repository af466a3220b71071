#!/bin/bash
# The DOS build under DOSBox on a drive of more files than its heap holds (a floppy of
# 3,000 files, 100 names in each of 30 directories), with no XMS and so little
# conventional memory left that the heap is the data segment alone: the memory notice,
# then after a key the one for the duplicates (the catalogue took the heap, so no group
# can be built), then the page that says so, with Quit only, and Quit, back in the start
# directory with the screen cleared. $1 is the build folder.
. "$(dirname "$0")/setup.sh" "$1"

# What DOS needs free to load the program (its MZ header: the image, the minimum
# allocation, the PSP), and what DOSBox leaves a program under RUNKEYS, as MEM shows it.
# LOADFIX then holds all but the program's need and a kilobyte, less than the smallest
# block the runtime takes as a tier.
header() { od -An -tu2 -j "$1" -N 2 "$build/dos/VARDOLIN.EXE" | tr -d ' '; }
last=$(header 2) pages=$(header 4) paragraphs=$(header 8) min_alloc=$(header 10)
need=$(((pages - (last ? 1 : 0)) * 512 + last - paragraphs * 16 + min_alloc * 16 + 256))
export DOSBOX_XMS=false
free_kb=$(DOSBOX_PROGRAM='z:\mem.com' bash "$runner" "$build" "$work" '' |
    sed -n 's/^ *\([0-9]*\) Kb free conventional memory.*/\1/p')
if [ -z "$free_kb" ]; then
    bad "MEM under RUNKEYS showed no free conventional memory"
    exit 1
fi
export DOSBOX_LOADFIX=$((free_kb - (need + 1023) / 1024 - 1))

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
declare -A dumps
for c in "${checks[@]}"; do
    IFS='|' read -r keys line want <<<"$c"
    [ -n "${dumps[x$keys]+set}" ] || dumps[x$keys]=$(bash "$runner" "$build" "$img" "$keys" 2>&1)
    got=$(sed -n "$((line + 1))p" <<<"${dumps[x$keys]}")
    if [ "$got" == "$want" ]; then
        ok "keys '$keys', line $line: $want"
    else
        bad "keys '$keys', line $line: \"$got\", not \"$want\""
    fi
done
exit $fail
