#!/usr/bin/env bash
# A whole walk of a host tree gives the same entries, byte for byte, however many CPUs
# the process may use: none (the walk reads all alone), two (one reader, and the walk
# reading beside it while it waits), three, and all. The tree mixes the benchmark's
# shape (aliases, clashing cases, stored attributes) with a wide directory of small
# ones, a deep chain and one directory too big to be read ahead. Each mask runs a few
# times, as a race shows only now and then; the first page of vardolin is compared too.
#
# Usage: walk_cpus_e2e.sh BUILD_DIR
set -uo pipefail

build=$1
lister=$build/tests/entry_drive_list
bin=$build/vardolin
tree_tool=$build/bench/scale_tree
for tool in "$lister" "$bin" "$tree_tool"; do
    [ -x "$tool" ] || { echo "no $tool"; exit 1; }
done
command -v taskset >/dev/null || { echo "SKIP: no taskset"; exit 0; }
. "$(dirname "$0")/support/dump.sh"

tree=$work/tree
"$tree_tool" "$tree" 6000 >/dev/null || { echo "scale_tree failed"; exit 1; }
mkdir -p "$tree/WIDE" "$tree/BIG"
for i in $(seq 1 300); do
    mkdir "$tree/WIDE/d$i"
    [ $((i % 3)) -eq 0 ] && : >"$tree/WIDE/d$i/same.txt"
done
deep=$tree/DEEP
for i in $(seq 1 30); do
    deep=$deep/level$i
    mkdir -p "$deep"
    : >"$deep/same.txt"
done
# More than 64 KiB of directory: left to the walk, which splits it.
for i in $(seq 1 2500); do : >"$tree/BIG/a long file name number $i.txt"; done
expected=$(( $(find "$tree" -mindepth 1 \( -type f -o -type d \) | wc -l) ))

# The CPUs this process may use, as a list taskset takes.
allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
cpus=()
for part in ${allowed//,/ }; do
    if [[ $part == *-* ]]; then
        for ((c = ${part%-*}; c <= ${part#*-}; c++)); do cpus+=("$c"); done
    else
        cpus+=("$part")
    fi
done
masks=("${cpus[0]}")
(( ${#cpus[@]} >= 2 )) && masks+=("${cpus[0]},${cpus[1]}")
(( ${#cpus[@]} >= 3 )) && masks+=("${cpus[0]},${cpus[1]},${cpus[2]}")
(( ${#cpus[@]} > 3 )) && masks+=("$allowed")

reference=
for mask in "${masks[@]}"; do
    for round in 1 2 3; do
        out=$work/walk-$round
        if ! taskset -c "$mask" "$lister" "$tree" --walk >"$out" 2>"$out.err"; then
            bad "CPUs $mask, round $round: the walk failed: $(head -n 3 "$out.err")"
            continue
        fi
        if [ -z "$reference" ]; then
            reference=$work/reference
            cp "$out" "$reference"
            lines=$(wc -l <"$reference")
            [ "$lines" -eq "$expected" ] || bad "the walk gave $lines entries, the tree has $expected"
        elif ! cmp -s "$reference" "$out"; then
            bad "CPUs $mask, round $round: the walk differs from CPUs ${masks[0]}:"
            diff "$reference" "$out" | head -n 6
        fi
        timeout 60 taskset -c "$mask" "$bin" --drive "$tree" --keys '{PgDn}{PgDn}' >"$work/page-$mask-$round" 2>"$work/page.err"
        if [ ! -f "$work/page-first" ]; then
            cp "$work/page-$mask-$round" "$work/page-first"
            grep -q '^=waiting' "$work/page-first" || bad "vardolin did not reach its page: $(head -n 3 "$work/page-first")"
        elif ! cmp -s "$work/page-first" "$work/page-$mask-$round"; then
            bad "CPUs $mask, round $round: the page differs from CPUs ${masks[0]}"
        fi
    done
done

echo "masks: ${masks[*]}; $expected entries"
exit $fail
