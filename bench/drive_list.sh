#!/usr/bin/env bash
# Lists a directory of many files through the drive and compares with `ls -f` on it,
# each as a fresh process (so the drive's first naming of every entry is counted).
#   bench/drive_list.sh BUILD_DIR [FILES]     (default 100000 files)
set -euo pipefail
build=${1:?build folder}
files=${2:-100000}
lister="$build/tests/entry_drive_list"
[ -x "$lister" ] || { echo "no entry_drive_list in $build" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Empty files, made by xargs in large batches.
for ((i = 0; i < files; i++)); do printf 'file with long name %06d.dat\0' "$i"; done |
    (cd "$dir" && xargs -0 touch)
best() {  # best wall time of five runs, in milliseconds
    local b=999999 t s e
    for _ in 1 2 3 4 5; do
        s=$(date +%s%N); "$@" > /dev/null; e=$(date +%s%N)
        t=$(( (e - s) / 1000000 )); (( t < b )) && b=$t
    done
    echo "$b"
}
ls_ms=$(best ls -f "$dir")
drive_ms=$(best "$lister" "$dir" --count)
echo "files: $files  ls -f: ${ls_ms} ms  drive list: ${drive_ms} ms  ratio: $(awk -v a="$drive_ms" -v b="$ls_ms" 'BEGIN { printf "%.2f", a / (b ? b : 1) }')"
