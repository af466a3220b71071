#!/bin/bash
# The DOS build under DOSBox against the stand-in: the same key scripts on the same FAT12
# floppy and FAT16 disk, every command among them, and for each run the screen, the
# cursor, the current directory and how the run stopped must be the stand-in's headless
# dump to the byte. After a Delete or Rename both images must hold the same files and
# fsck.fat -n must find both clean. Runs go four at a time, each on copies of its own.
#
# Where DOSBox's own DOS differs from MS-DOS (the stand-in keeps MS-DOS's answers) the
# fixture and the checks keep clear of it: every name has an extension; a rename within
# one directory is written by DOSBox to a new slot, so the images are compared as sorted
# listings of full paths, not in slot order; DOSBox does not keep the read-only bit that
# 4301h clears and deletes a read-only file anyway, which leaves the same image after a
# Delete answered Y twice; and DOSBox looks for Ctrl-C neither when it writes to the
# console nor in 08h, where MS-DOS ends the program, so RUNKEYS does. $1 is the build
# folder.
. "$(dirname "$0")/setup.sh" "$1"

floppy "$work/fat12.img"
disk "$work/fat16.img"

d10='{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}'
# NAME|START|KEYS: the cases, each run on both images.
cases=(
    "first page||"
    "moving||{Down}{Down}{Down}{Down}{Up}+-"
    "paging||{PgDn}{PgDn}{PgUp}"
    "the big group's second slice||{PgDn}{PgDn}{PgDn}"
    "back through the slices||{PgDn}{PgDn}{PgDn}{PgUp}{PgUp}"
    "down through a slice into the next||{PgDn}{PgDn}${d10}${d10}"
    "up out of the big group||{PgDn}{PgDn}{Up}{Up}{Up}"
    "View||{Down}V"
    "View, then the page||{Down}Vx"
    "Attribute||A"
    "Attribute of a hidden copy||{Down}{Down}{Down}{Down}{Down}{Down}A"
    "Attribute of a read-only copy||{PgDn}A"
    "Attribute of a slice||{PgDn}{PgDn}A"
    "Compare of sizes that differ||C"
    "Compare, then the page||Cx"
    "Compare of copies that differ||{Down}{Down}{Down}C"
    "Compare of equal copies||{PgDn}{Down}{Down}{Down}C"
    "Compare of four copies||${d10}{Down}{Down}C"
    "Delete asks||{Down}D"
    "Delete answered N||{Down}DN"
    "Delete||{Down}DY"
    "Delete of a read-only copy asks again||{PgDn}{Down}{Down}DY"
    "Delete of a read-only copy answered N||{PgDn}{Down}{Down}DYN"
    "Delete of a read-only copy||{PgDn}{Down}{Down}DYY"
    "Rename asks||${d10}R"
    "Rename while the name is typed||${d10}RNEW"
    "Rename in place||${d10}RNEW.TXT{Enter}"
    "Rename into another directory||${d10}R\\C\\MOVE.TXT{Enter}"
    "Rename onto a name that exists||${d10}R\\B\\MOVE.TXT{Enter}"
    "Rename into a missing directory||${d10}R\\NONE\\X.TXT{Enter}"
    "Ctrl-C during Attribute||A{Ctrl-C}"
    "Ctrl-C while a new name is typed||${d10}RNE{Ctrl-C}"
    "Quit||Q"
    "Quit back to the start directory|\\DOS|{PgDn}Q"
)

n=0
for kind in fat12 fat16; do
    for c in "${cases[@]}"; do
        IFS='|' read -r name start keys <<<"$c"
        n=$((n + 1))
        one "$work/$kind.img" "$kind: $name" "$start" "$keys" "$n" &
        while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
    done
done
wait
verdicts $n
exit $fail
