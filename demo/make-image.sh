#!/usr/bin/env bash
# Builds the demo image in IMAGE, fresh: a 1.44 MB FAT12 floppy holding the demo drive
# of make-drive.sh (made in a scratch folder with SETDOSATTR, as there), copied in with
# mcopy keeping its times, and the same read-only and hidden copies marked with mattrib.
# Whatever IMAGE held before is replaced.
#
# Usage: demo/make-image.sh IMAGE [SETDOSATTR]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then
    echo "usage: $0 IMAGE [SETDOSATTR]" >&2
    exit 2
fi
image=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ -e "$image" ] && [ ! -f "$image" ]; then
    echo "$0: $image is not a regular file" >&2
    exit 2
fi
image=$(cd "$(dirname "$image")" && pwd)/$(basename "$image")
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
bash "$here/make-drive.sh" "$scratch/drive" "${2:-$here/../build/setdosattr}"

export MTOOLS_SKIP_CHECK=1
rm -f "$image"
mkfs.fat -C -F 12 -n VARDOLIN "$image" 1440 >/dev/null
cd "$scratch/drive"
# Where the host kept no DOS attributes, make-drive.sh hid two entries by a leading
# dot; on the image they have their plain names and the hidden bit instead.
find . -depth -name '.?*' | while IFS= read -r p; do
    name=$(basename "$p")
    mv "$p" "$(dirname "$p")/${name#.}"
done
for entry in $(ls | LC_ALL=C sort); do
    mcopy -s -m -i "$image" "$entry" "::$entry"
done
mattrib -i "$image" +r ::BACKUP/FORMAT.COM
mattrib -i "$image" +h ::GAMES/SAVE.DAT
mattrib -i "$image" +h ::PRIVATE
echo "$image"
