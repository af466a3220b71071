#!/bin/bash
# The DOS build needs no coprocessor: objdump finds no x87 instruction (every one of
# them is written f...) in VARDOLIN.EXE's code, and the code links nothing it does not
# define. So a 386SX or 486SX without an FPU runs it. $1 is the build folder.
set -u
elf="$1/dos/vardolin.elf"
fail=0
listing=$(objdump -d -m i8086 "$elf") || exit 1
x87=$(awk -F'\t' 'NF >= 3 { split($3, m, " "); if (m[1] ~ /^f/) print }' <<<"$listing")
if [ -z "$x87" ] && grep -q 'calll' <<<"$listing"; then
    echo "ok: no x87 instruction in VARDOLIN.EXE"
else
    echo "FAIL: x87 instructions in VARDOLIN.EXE:"
    head -20 <<<"$x87"
    fail=1
fi
undefined=$(nm -u "$elf")
if [ -z "$undefined" ]; then
    echo "ok: nothing left undefined"
else
    echo "FAIL: undefined in VARDOLIN.EXE: $undefined"
    fail=1
fi
exit $fail
