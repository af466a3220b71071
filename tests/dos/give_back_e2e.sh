#!/bin/bash
# The DOS build under DOSBox gives back what it takes: DOSBox's MEM shows the same free
# conventional and extended memory before a run and after it, whether the program
# quits, is ended by DOS while it waits for a key (RUNKEYS ends it there, the way DOS
# ends a program on Ctrl-C or a critical-error abort: through its terminate address),
# is ended by Ctrl-C (RUNKEYS takes it where MS-DOS does, and INT 23h ends the program),
# or refuses its command line.
# $1 is the build folder.
. "$(dirname "$0")/setup.sh" "$1"
floppy "$work/fat12.img"

# KEYS|ARGUMENTS|LAST LINE OF THE DUMP|WHAT
runs=(
    "Q||=ended 0|quits"
    "{Down}R|| |is ended while it waits for a word"
    "x||=waiting|is ended while it waits for a key"
    "{Ctrl-C}||=ended 0|is ended by Ctrl-C at the start"
    "A{Ctrl-C}||=ended 0|is ended by Ctrl-C during Attribute"
    "|<|=ended 2|refuses its command line"
)
for r in "${runs[@]}"; do
    IFS='|' read -r keys words last what <<<"$r"
    args=()
    [ -n "$words" ] && args=("$words")
    got=$(DOSBOX_MEM="$work/mem.txt" bash "$runner" "$build" "$work/fat12.img" "$keys" "${args[@]}" 2>&1)
    if [ "$last" != " " ] && [ "$(tail -1 <<<"$got")" != "$last" ]; then
        bad "the run that $what ended with \"$(tail -1 <<<"$got")\", not \"$last\""
        continue
    fi
    read -r _ low_before xms_before <"$work/mem.txt"
    read -r _ low_after xms_after < <(tail -1 "$work/mem.txt")
    if [ "$xms_before" -gt 0 ] && [ "$low_after" = "$low_before" ] && [ "$xms_after" = "$xms_before" ]; then
        ok "the run that $what: $low_after KB conventional and $xms_after KB extended memory free after it, as before"
    else
        bad "the run that $what: free memory before and after:"
        sed 's/^/    /' "$work/mem.txt"
    fi
done
exit $fail
