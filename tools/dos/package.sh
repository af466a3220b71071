#!/usr/bin/env bash
# The DOS build as a DOS user receives it: a 1.44 MB FAT12 floppy image holding
# VARDOLIN.EXE and README.TXT, the text given here (UTF-8) turned into DOS text: code
# page 437, CR LF line ends, and no line of more than 79 columns (an 80-column line makes
# TYPE leave a blank line after it). A text that breaks these rules stops the build.
# In the text @EXE_BYTES@ becomes the executable's size and @LOAD_KB@ the kilobytes DOS
# must have free to load it: what its header asks for, its PSP and an environment of up
# to 1 KB.
#
# Usage: tools/dos/package.sh VARDOLIN.EXE TEXT IMAGE
set -euo pipefail
exe=$1 text=$2 image=$3
export MTOOLS_SKIP_CHECK=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/load.bash"
load=$(($(load_bytes "$exe") + 1024))
bytes=$(stat -c %s "$exe" | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta')
sed -e "s/@EXE_BYTES@/$bytes/g" -e "s/@LOAD_KB@/$(((load + 1023) / 1024))/g" "$text" >"$tmp/text"
if ! iconv -f UTF-8 -t CP437 "$tmp/text" >"$tmp/plain"; then
    echo "package: $text has a character code page 437 lacks" >&2
    exit 1
fi
if grep -q $'\r' "$tmp/plain"; then
    echo "package: $text already has CR line ends" >&2
    exit 1
fi
long=$(awk -v f="$text" 'length($0) > 79 { print f ":" NR ": " length($0) " columns" }' "$tmp/plain")
if [ -n "$long" ]; then
    echo "package: lines longer than 79 columns:" >&2
    echo "$long" >&2
    exit 1
fi
sed 's/$/\r/' "$tmp/plain" >"$tmp/README.TXT"
touch -r "$exe" "$tmp/README.TXT"
rm -f "$image.new"
mkfs.fat -C -F 12 -n VARDOLIN -i 56415244 "$image.new" 1440 >/dev/null
mcopy -m -i "$image.new" "$exe" ::VARDOLIN.EXE
mcopy -m -i "$image.new" "$tmp/README.TXT" ::README.TXT
mv "$image.new" "$image"
