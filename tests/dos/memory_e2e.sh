#!/bin/bash
# The DOS build under DOSBox on a drive of more files than its heap holds (a floppy of
# 3,000 files, 100 names in each of 30 directories): the memory notice, then after a key
# the one for the duplicates (the catalogue took the heap, so no group can be built),
# then the page that says so, with Quit only, and Quit, back in the start directory
# with the screen cleared. $1 is the build folder.
. "$(dirname "$0")/setup.sh" "$1"

tree="$work/tree"
for d in $(seq -w 1 30); do
    mkdir -p "$tree/D$d"
    for f in $(seq -w 1 100); do : >"$tree/D$d/F$f.DAT"; done
done
img="$work/big.img"
new_image 12 "$img"
mcopy -s -i "$img" "$tree"/* ::/

row() { sed -n "$(($2 + 1))p" <<<"$1"; }
check() {
    if [ "$2" == "$3" ]; then ok "$1"; else bad "$1: \"$2\", not \"$3\""; fi
}

got=$(bash "$runner" "$build" "$img" '' 2>&1)
check "the notice on row 21" "$(row "$got" 21)" " Not enough memory: not every file was catalogued"
check "then the wait on row 23" "$(row "$got" 23)" " Press any key to continue"
check "waiting for the key" "$(tail -1 <<<"$got")" "=waiting"

got=$(bash "$runner" "$build" "$img" 'x' 2>&1)
check "after the key, the notice for the duplicates" "$(row "$got" 21)" " Not enough memory: not every duplicate is listed"
check "over the header" "$(row "$got" 0)" "$header"

got=$(bash "$runner" "$build" "$img" 'xx' 2>&1)
check "then the page says so" "$(row "$got" 2)" "     Not enough memory to list the duplicates"
check "and offers Quit" "$(row "$got" 23)" "     Commands: Quit"
check "with the cursor on row 2" "$(tail -3 <<<"$got" | head -1)" "=cursor 2,5"

got=$(bash "$runner" "$build" "$img" 'xxQ' 2>&1)
check "Quit ends the run" "$(tail -3 <<<"$got" | tr '\n' ' ')" "=cursor 0,0 =cwd \\ =ended 0 "
check "with the screen cleared" "$(head -25 <<<"$got" | tr -d '\n')" ""
exit $fail
