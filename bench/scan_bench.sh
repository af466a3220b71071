#!/usr/bin/env bash
# The scan benchmark: trees of 2,000, 20,000 and 100,000 files in directories of 20
# files each, names repeated about four times across the tree in scattered order. For
# each it prints the time vardolin takes from its start to the end of the scan (a
# headless run stopped at the first screen clear after the walk) beside
# `find TREE -type f | sort` on the same tree, their ratio, the heap handed out per
# catalogued file (scan_heap, the program's scan in a process of its own) and the
# maximum resident size of the vardolin run.
#
# Usage: bench/scan_bench.sh BUILD_DIR [SIZES...]   (trees are kept in BUILD_DIR/bench-trees)
set -euo pipefail

build=$(cd "$1" && pwd)
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2000 20000 100000)
bin=$build/vardolin
heap_bin=$build/bench/scan_heap
trees=$build/bench-trees
mkdir -p "$trees"

# SIZE: builds the tree once; prints the number of directories below its root.
make_tree() {
    python3 - "$trees/t$1" "$1" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
leaves = files // 20
stamp = root + ".complete"  # beside the tree, so it is not catalogued
if not os.path.exists(stamp):
    pool = max(files // 4, 1)
    for d in range(leaves):
        leaf = os.path.join(root, "G%04d" % (d // 50), "D%04d" % d)
        os.makedirs(leaf, exist_ok=True)
        for j in range(20):
            n = ((d * 20 + j) * 7919) % pool
            open(os.path.join(leaf, "F%06d.DAT" % n), "a").close()
    open(stamp, "w").close()
print(leaves + (leaves + 49) // 50)
PY
}

seconds() { python3 -c 'import sys; print("%.3f" % float(sys.argv[1]))' "$1"; }

printf '%8s %10s %10s %8s %12s %14s\n' files vardolin_s find_s ratio heap_B/file maxrss_kB
for n in "${sizes[@]}"; do
    dirs=$(make_tree "$n")
    tree=$trees/t$n
    # The title's clear is the first INT 10h 07h, each directory entered one more; the
    # next one is the browser's (or the run's end).
    brk="10:07:$((dirs + 2))"
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$trees/rss" "$bin" --drive "$tree" --keys "" --break "$brk" >"$trees/dump"
    end=$(date +%s.%N)
    grep -q "^=break $brk" "$trees/dump" || { echo "run did not stop after the scan" >&2; tail -3 "$trees/dump" >&2; exit 1; }
    t_v=$(python3 -c "print($end - $start)")
    start=$(date +%s.%N)
    find "$tree" -type f | sort >/dev/null
    end=$(date +%s.%N)
    t_f=$(python3 -c "print($end - $start)")
    heap=$("$heap_bin" "$tree" | awk '{print $6}')
    printf '%8d %10s %10s %8.1f %12s %14s\n' "$n" "$(seconds "$t_v")" "$(seconds "$t_f")" \
        "$(python3 -c "print($t_v / max($t_f, 1e-6))")" "$heap" "$(cat "$trees/rss")"
done
