#!/bin/bash
# The DOS build's processor check: the code from the entry to the jump to the start-up
# is 8086 code (no operand- or address-size prefix, no opcode of the 186 or later), the
# entry is the check, and its refusal, reached under DOSBox by a copy of the program in
# which the first test always fails (no 8086 or 286 is emulated here), prints the line
# and ends with errorlevel 1 before anything else runs. $1 is the build folder.
. "$(dirname "$0")/setup.sh" "$1"
elf="$build/dos/vardolin.elf"
exe="$build/dos/VARDOLIN.EXE"

# Every instruction from dos_entry up to the message text, as "ADDRESS BYTES...".
check_code=$(objdump -d -M i8086 "$elf" | awk -F'\t' '
    /<dos_entry>:/ { on = 1; next }
    /<dos_cpu_line>:/ { on = 0 }
    on && NF >= 3 { sub(/:$/, "", $1); gsub(/ /, "", $1); gsub(/ +$/, "", $2); print $1 "|" $2 "|" $3 }')
newer=$(awk -F'|' '{
    split($2, b, " "); op = b[1]
    if (op ~ /^(66|67|0f|6[0-9a-f]|c[018])$/) print }' <<<"$check_code")
if [ -n "$check_code" ] && [ -z "$newer" ]; then
    ok "the check is 8086 code ($(wc -l <<<"$check_code") instructions)"
else
    bad "instructions of a later processor before the check is done:"
    sed 's/^/    /' <<<"${newer:-no code found}"
fi
entry=$(od -An -tu2 -j 20 -N 2 "$exe" | tr -d ' ')
if [ "$entry" = "$((16#$(nm "$elf" | awk '$3 == "dos_entry" { print $1 }')))" ]; then
    ok "DOS enters the program at the check"
else
    bad "the MZ header's IP ($entry) is not the check"
fi

# The first test's conditional jump made unconditional: the run takes the refusal.
je=$(awk -F'|' '$3 ~ /^je / { print $1; exit }' <<<"$check_code")
mkdir "$work/old"
cp "$exe" "$work/old/VARDOLIN.EXE"
printf '\xEB' | dd of="$work/old/VARDOLIN.EXE" bs=1 seek=$((32 + 16#$je)) conv=notrunc status=none
cp -r "$build/dos" "$work/build-dos"
cp "$work/old/VARDOLIN.EXE" "$work/build-dos/VARDOLIN.EXE"
mkdir "$work/fake-build"
ln -s "$work/build-dos" "$work/fake-build/dos"
ln -s "$build/keybytes" "$build/dosdump" "$work/fake-build/"
floppy "$work/fat12.img"
before=$(mdir -/ -i "$work/fat12.img" ::)
got=$(bash "$runner" "$work/fake-build" "$work/fat12.img" 'Q' 2>&1)
# The screen's last two written rows: DOSBox's command line for RUNKEYS, then the line.
shown=$(head -25 <<<"$got" | grep -v '^$' | tail -2)
if grep -qx 'Vardolin needs a 386 or later' <<<"$got" && [ "$(tail -1 <<<"$got")" = "=ended 1" ]; then
    ok "on an older processor: \"Vardolin needs a 386 or later\", errorlevel 1"
else
    bad "the refusal did not show as it should:"
    sed 's/^/    /' <<<"$got"
fi
if [ "$before" = "$(mdir -/ -i "$work/fat12.img" ::)" ] && [[ $(head -1 <<<"$shown") == *'runkeys.com'* ]]; then
    ok "the refused run drew nothing but its line and left the drive as it was"
else
    bad "the refused run touched the drive or drew more than its line"
fi
exit $fail
