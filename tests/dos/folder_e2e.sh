#!/bin/bash
# The DOS build under DOSBox on a host folder as C:, against the stand-in on a copy of
# the same folder: the screens of looking, comparing, Delete and Rename equal the
# stand-in's dump, and afterwards both folders hold the same files with the same bytes;
# so does what the program prints into a file named by >NAME or >>NAME.
#
# DOSBox lists a host folder in an order of its own (the directories of the root before
# its files), where the stand-in lists by name, and as root it sees every file as
# writable. So the root holds directories only, each directory only files, all 8.3
# names in upper case, none read-only: there the two orders of the walk agree.
# $1 is the build folder.
. "$(dirname "$0")/setup.sh" "$1"

tree="$work/tree"
mkdir -p "$tree"/{A,B,C,DOS,UTIL}
printf 'x\r\n' >"$tree/A/README.TXT"
printf 'x\r\n' >"$tree/DOS/README.TXT"
printf 'other\r\n' >"$tree/UTIL/README.TXT"
printf 'same' >"$tree/A/SAME.DAT"
printf 'same' >"$tree/B/SAME.DAT"
printf 'one' >"$tree/DOS/TWO.TXT"
printf 'two' >"$tree/UTIL/TWO.TXT"
touch -d '2001-02-03 16:05:06' "$tree/A/README.TXT" "$tree/DOS/README.TXT" "$tree/A/SAME.DAT"

cases=(
    "first page|"
    "moving and Attribute|{Down}{Down}{Down}{Down}{Down}A"
    "Compare|C{Down}{Down}{Down}{Down}{Down}C"
    "View|{Down}Vx"
    "Delete|{Down}DY"
    "Rename in place|{Down}RNEW.TXT{Enter}"
    "Rename into another directory|{Down}R\\C\\README.TXT{Enter}"
    "Rename onto a name that exists|{Down}R\\DOS\\README.TXT{Enter}"
    "output into a new file|Q|>OUT.TXT"
    "output added to a file|Q|>>\\A\\README.TXT"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name keys words <<<"$c"
    rm -rf "$work/s" "$work/d"
    cp -a "$tree" "$work/s"
    cp -a "$tree" "$work/d"
    want=$(timeout 20 "$bin" --drive "$work/s" --start '\' --keys "$keys" -- $words 2>&1)
    got=$(bash "$runner" "$build" "$work/d" "$keys" $words 2>&1)
    same_screen "$name: the screen" "$want" "$got"
    if diff -r "$work/s" "$work/d" >/dev/null; then
        ok "$name: both folders hold the same files"
    else
        bad "$name: the folders differ"
        diff -r "$work/s" "$work/d" | sed 's/^/    /'
    fi
done
exit $fail
