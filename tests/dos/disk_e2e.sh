#!/bin/bash
# The DOS build under DOSBox on hard disks of the DOS years, against the stand-in: FAT16
# disks with an MBR of 30,000 files in 1,000 directories and of 15,000 in 500, groups of
# 2 to 40 copies (tools/dos/disktree.cpp), each made once and copied for every run.
#  - With XMS, the 30,000 whole: pages, a big group's last slice, Attribute, Compare,
#    Delete and Rename, each screen the stand-in's, the images alike afterwards and
#    clean.
#  - Without XMS (conventional memory only), the 15,000 whole, its screens the stand-in's;
#    the 30,000 past that memory: the notice for the catalogue, then for the groups,
#    then the page that says the duplicates cannot be listed.
# $1 is the build folder.
. "$(dirname "$0")/setup.sh" "$1"

hard_disk "$work/d30.img" 30000 &
hard_disk "$work/d15.img" 15000 &
wait

slice='{PgDn}{PgDn}'          # G0000 has 40 copies: its third page, 37-40
small="$slice{PgDn}"          # G0001 (2 copies that differ), G0002 (3, one longer)
# NAME|IMAGE|XMS|KEYS: the runs compared with the stand-in.
cases=(
    "first page|d30|true|"
    "the big group's last slice|d30|true|$slice"
    "a page far down the list|d30|true|$(printf '{PgDn}%.0s' {1..40})"
    "Attribute of a slice|d30|true|{PgDn}A"
    "Compare of copies that differ|d30|true|${small}C"
    "Compare of three copies|d30|true|${small}{Down}{Down}{Down}C"
    "Delete|d30|true|{Down}DY"
    "Rename in place|d30|true|$small{Down}RNEW.TXT{Enter}"
    "Rename into another directory|d30|true|$small{Down}R\\T01\\G0001.TXT{Enter}"
    "first page|d15|false|"
    "the big group's last slice|d15|false|$slice"
    "Compare|d15|false|${small}C"
    "Delete|d15|false|$small{Down}DY"
)

n=0
for c in "${cases[@]}"; do
    IFS='|' read -r name image xms keys <<<"$c"
    n=$((n + 1))
    one "$work/$image.img" "$image, XMS $xms: $name" "" "$keys" "$n" DOSBOX_XMS="$xms" &
    while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n; done
done

# Past conventional memory: KEYS|LINE|TEXT, line LINE of the dump after KEYS (0-24 the
# screen rows, 27 how the run stopped).
past=(
    "|21| Not enough memory: not every file was catalogued"
    "|27|=waiting"
    "x|21| Not enough memory: not every duplicate is listed"
    "xx|2|     Not enough memory to list the duplicates"
    "xx|23|     Commands: Quit"
)
for keys in "" x xx; do
    DOSBOX_XMS=false bash "$runner" "$build" "$work/d30.img" "$keys" >"$work/past.$keys" 2>&1 &
done
wait
verdicts $n
for c in "${past[@]}"; do
    IFS='|' read -r keys line want <<<"$c"
    got=$(sed -n "$((line + 1))p" "$work/past.$keys")
    if [ "$got" == "$want" ]; then
        ok "d30, XMS false: keys '$keys', line $line: $want"
    else
        bad "d30, XMS false: keys '$keys', line $line: \"$got\", not \"$want\""
    fi
done
exit $fail
