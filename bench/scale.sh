#!/usr/bin/env bash
# The start on big drives: for trees of 20,000 to 1,000,000 files (bench/scale_tree.cpp
# tells their shape), the time from the start of a headless vardolin to its first page
# (`--keys ''`: it stops when it first waits for a key), beside `find TREE -type f | sort`
# and `find TREE -type f -printf '%s %T@ %m %p\n' | sort` (both sorts LC_ALL=C, the byte
# order vardolin keeps). After one untimed warm-up of each, ROUNDS rounds run the three in
# turn; each round gives two ratios, and the medians are shown. Also: vardolin's peak
# resident bytes per file (ru_maxrss of wait4, the largest of its runs), the program's
# heap bytes per catalogued file (one run of scale_heap), and the time per file against
# the smallest size run.
#
#   bench/scale.sh BUILD_DIR [SCRATCH [SIZE]...]
#
# SCRATCH (default BUILD_DIR/scale-trees) keeps the trees for the next run: a tree is
# made again only when the generator's source changed. Sizes come from the arguments,
# else from SCALE_SIZES (default "20000 100000 300000 1000000"). SCALE_ROUNDS (default 5)
# rounds; SCALE_CAP (default 120) seconds at most for any one run: a size whose start
# takes longer is skipped with a note, and so is every larger one.
set -euo pipefail
build=$(cd "${1:?usage: scale.sh BUILD_DIR [SCRATCH [SIZE]...]}" && pwd)
scratch=${2:-$build/scale-trees}
shift $(( $# >= 2 ? 2 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
sizes=${*:-${SCALE_SIZES:-20000 100000 300000 1000000}}
rounds=${SCALE_ROUNDS:-5}
cap=${SCALE_CAP:-120}

vardolin=$build/vardolin
tree_tool=$build/bench/scale_tree
measure=$build/bench/scale_measure
heap_tool=$build/bench/scale_heap
for tool in "$vardolin" "$tree_tool" "$measure" "$heap_tool"; do
  [ -x "$tool" ] || { echo "scale: no $tool; build first" >&2; exit 1; }
done
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
layout=$(cksum < "$here/scale_tree.cpp" | cut -d' ' -f1)

# Makes or reuses the tree of $1 files as $tree. The marker beside it records the
# generator's layout and its counts, and is written only once the tree is whole.
tree_for() {
  local n=$1 mark="$scratch/tree-$1.done" t0 t1
  tree="$scratch/tree-$1"
  if [ -d "$tree" ] && [ -f "$mark" ] && [ "$(head -n1 "$mark")" = "layout $layout" ]; then
    echo "  (tree of $n files reused)"
  else
    rm -rf "$tree" "$mark"
    t0=$(date +%s%N)
    "$tree_tool" "$tree" "$n" > "$work/made"
    t1=$(date +%s%N)
    { echo "layout $layout"; cat "$work/made"; } > "$mark"
    echo "  (tree of $n files made in $(( (t1 - t0) / 1000000 )) ms)"
  fi
}

# One run under the cap: sets secs, rss_kb and how ("0", "1", "cap", "signal 9" ...).
run() {
  local line
  line=$("$measure" "$cap" "$@")
  secs=${line%% *}
  line=${line#* }
  rss_kb=${line%% *}
  how=${line#* }
}

median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1e-9) }'; }

# The dump of a start that reached the first page: waiting for a key under the header.
reached_page() { [ "$(tail -n1 "$1")" = "=waiting" ] && head -n1 "$1" | grep -q "Duplicate Files"; }

find_plain='find "$1" -type f | LC_ALL=C sort'
find_printf='find "$1" -type f -printf "%s %T@ %m %p\n" | LC_ALL=C sort'

printf '%9s %7s %9s %9s %7s %9s %7s %8s %9s %9s %8s %7s\n' files dirs vardolin find ratio \
  find-pf ratio rss_MiB rss_B/f heap_B/f us/file growth
status=0
base_per_file= base_files= last_files= growth=
over=
for n in $sizes; do
  if [ -n "$over" ]; then
    echo "$n: skipped: the start of $over files already took more than ${cap} s"
    continue
  fi
  tree_for "$n"
  files=$(sed -n 's/^files \([0-9]*\) dirs .*/\1/p' "$scratch/tree-$n.done")
  dirs=$(sed -n 's/^files [0-9]* dirs \([0-9]*\)/\1/p' "$scratch/tree-$n.done")

  run "$work/dump" -- "$vardolin" --drive "$tree" --keys ''
  if [ "$how" = cap ]; then
    echo "$n: skipped: the start took more than ${cap} s (SCALE_CAP)"
    over=$n
    continue
  fi
  if [ "$how" != 0 ] || ! reached_page "$work/dump"; then
    echo "scale: the start on $tree did not reach the first page ($how):" >&2
    cat "$work/dump" >&2
    status=1
    continue
  fi
  run /dev/null -- sh -c "$find_plain" sh "$tree"
  run /dev/null -- sh -c "$find_printf" sh "$tree"

  v=() f=() p=() rf=() rp=() peak=0
  for _ in $(seq "$rounds"); do
    run "$work/dump" -- "$vardolin" --drive "$tree" --keys ''
    [ "$how" = cap ] && break
    if [ "$how" != 0 ] || ! reached_page "$work/dump"; then
      echo "scale: a timed start on $tree did not reach the first page ($how)" >&2
      status=1
    fi
    v+=("$secs")
    (( rss_kb > peak )) && peak=$rss_kb
    run /dev/null -- sh -c "$find_plain" sh "$tree"
    f+=("$secs")
    run /dev/null -- sh -c "$find_printf" sh "$tree"
    p+=("$secs")
    rf+=("$(ratio "${v[-1]}" "${f[-1]}")")
    rp+=("$(ratio "${v[-1]}" "${p[-1]}")")
  done
  if [ "$how" = cap ]; then
    echo "$n: skipped: a timed start took more than ${cap} s (SCALE_CAP)"
    over=$n
    continue
  fi

  heap=- catalogued=
  "$measure" "$cap" /dev/null -- "$heap_tool" --drive "$tree" --keys '' 2> "$work/heap" > "$work/heap-run"
  if read -r _ _ heap_bytes _ catalogued < <(grep '^scale_heap: heap ' "$work/heap"); then
    heap=$(awk -v h="$heap_bytes" -v c="$catalogued" 'BEGIN { printf "%.1f", c ? h / c : 0 }')
    if [ "$catalogued" != "$files" ]; then
      echo "scale: $catalogued of $files files catalogued" >&2
      status=1
    fi
  fi

  vm=$(median "${v[@]}")
  per_file=$(awk -v s="$vm" -v n="$files" 'BEGIN { printf "%.3f", s / n * 1e6 }')
  [ -n "$base_per_file" ] || base_per_file=$per_file
  [ -n "$base_files" ] || base_files=$files
  last_files=$files
  growth=$(ratio "$per_file" "$base_per_file")
  printf '%9d %7d %9.3f %9.3f %7.2f %9.3f %7.2f %8.1f %9.1f %9s %8.3f %7.2f\n' "$files" "$dirs" "$vm" \
    "$(median "${f[@]}")" "$(median "${rf[@]}")" "$(median "${p[@]}")" "$(median "${rp[@]}")" \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$peak" -v n="$files" 'BEGIN { print k * 1024 / n }')" "$heap" "$per_file" "$growth"
done
if [ -n "$last_files" ] && [ "$last_files" != "$base_files" ]; then
  printf "time per file grew %.2f times from %d to %d files\n" "$growth" "$base_files" "$last_files"
fi
echo "(seconds are medians of $rounds rounds; ratios are vardolin over find; growth is the"
echo " time per file over that of the first size run)"
exit $status
