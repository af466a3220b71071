#!/bin/bash
# The floppy `make dos` leaves, build/dos/VARDOLIN.IMG, looked at as a DOS user's tools
# would: a clean 1.44 MB FAT12 image holding VARDOLIN.EXE, the build's to the byte, and
# README.TXT, DOS text (CR LF ends only, at most 79 columns, code page 437) that gives
# the executable's real size and the memory DOS must have free for it (DOSBox loads it
# with that much, LEAVE.COM taking the rest), and names the processor it needs and every
# key. $1 is the build folder.
. "$(dirname "$0")/setup.sh" "$1"
img="$build/dos/VARDOLIN.IMG"

if [ "$(stat -c %s "$img" 2>/dev/null)" = 1474560 ] && out=$(clean "$img"); then
    ok "a clean 1.44 MB image"
else
    bad "$img is no clean 1.44 MB image"
    echo "${out:-}"
fi
names=$(mdir -b -i "$img" :: | sed 's|^::/||' | sort | tr '\n' ' ')
if [ "$names" == "README.TXT VARDOLIN.EXE " ]; then ok "it holds VARDOLIN.EXE and README.TXT"; else bad "it holds: $names"; fi
if mtype -i "$img" ::VARDOLIN.EXE | cmp -s - "$build/dos/VARDOLIN.EXE"; then
    ok "its VARDOLIN.EXE is the build's"
else
    bad "its VARDOLIN.EXE is not the build's"
fi

mtype -i "$img" ::README.TXT >"$work/readme"
lines=$(grep -c '' "$work/readme")
crlf=$(grep -c $'\r$' "$work/readme")
bare_cr=$(tr -d '\n' <"$work/readme" | sed 's/\r$//' | tr -cd '\r' | wc -c)
if [ "$lines" -gt 20 ] && [ "$crlf" = "$lines" ] && [ "$(tail -c 2 "$work/readme" | od -An -c | tr -d ' ')" = '\r\n' ] &&
    [ "$bare_cr" = $((lines - 1)) ]; then
    ok "README.TXT: $lines lines, each ended by CR LF"
else
    bad "README.TXT: $lines lines, $crlf ended by CR LF, $bare_cr CRs in all"
fi
wide=$(tr -d '\r' <"$work/readme" | LC_ALL=C awk 'length($0) > 79 { print NR ": " length($0) }')
if [ -z "$wide" ]; then ok "README.TXT: no line wider than 79 columns"; else bad "README.TXT: lines too wide: $wide"; fi
tr -d '\r' <"$work/readme" | iconv -f CP437 -t UTF-8 >"$work/readme.utf8"
controls=$(LC_ALL=C tr -d '\r\n\040-\176\200-\377' <"$work/readme" | wc -c)
if [ "$controls" = 0 ] && ! grep -q '@' "$work/readme.utf8"; then
    ok "README.TXT: text, no control byte but CR and LF, every figure filled in"
else
    bad "README.TXT: $controls control bytes, or a figure left out: $(grep '@' "$work/readme.utf8")"
fi

size=$(stat -c %s "$build/dos/VARDOLIN.EXE" | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta')
# The memory it names: DOS loads the program with that much free, not with 2 KB less.
kb=$(tr '\n' ' ' <"$work/readme.utf8" | sed -n 's/.* \([0-9][0-9]*\) KB of free conventional memory to start.*/\1/p')
if [ -z "$kb" ]; then
    bad "README.TXT names no memory to start"
elif loads $((kb * 1024)) && ! loads $(((kb - 2) * 1024)); then
    ok "README.TXT: $kb KB free to start, and DOS loads VARDOLIN.EXE with that, not with 2 KB less"
else
    bad "README.TXT: $kb KB free to start, but DOS does not load VARDOLIN.EXE with it, or does with 2 KB less"
fi
# WHAT|TEXT: what README.TXT must say, each somewhere in it.
says=(
    "the executable's size|VARDOLIN.EXE is $size"
    "the processor|A 386 or later"
    "the processor check's line|\"Vardolin needs a 386 or later\""
)
for key in 'Up or -' 'Down or +' 'PgUp or U' 'PgDn or P' 'V on a directory' 'A on a name' \
    'C on a name' 'D on a directory' 'R on a directory' 'Q anywhere'; do
    says+=("the key $key|$key")
done
for s in "${says[@]}"; do
    IFS='|' read -r what text <<<"$s"
    if tr '\n' ' ' <"$work/readme.utf8" | tr -s ' ' | grep -qF -- "$text"; then
        ok "README.TXT gives $what: $text"
    else
        bad "README.TXT does not give $what (\"$text\")"
    fi
done
exit $fail
