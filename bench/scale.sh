#!/usr/bin/env bash
# The start on big drives: for trees of 20,000 to 1,000,000 files (bench/scale_tree.cpp
# tells their shape), the time from the start of a headless vardolin to its first page
# (`--keys ''`: it stops when it first waits for a key), beside `find TREE -type f | sort`
# and `find TREE -type f -printf '%s %T@ %m %p\n' | sort` (both sorts LC_ALL=C, the byte
# order vardolin keeps), on all cores, then pinned to two cores and to one (`taskset`,
# vardolin and the references alike, so the drive sizes its threads from that mask).
# After one untimed warm-up of each, ROUNDS rounds run the three in turn; each round gives
# its ratios (wall time, and CPU time user+sys against the -printf find), and the medians
# are shown.
#
# Every round also runs the floor (scale_floor, bench/floor.cpp: the bare getdents64,
# statx and attribute calls, the best of its modes that read the stored attributes, at
# its best thread count for the CPUs given, best of three walks), pinned alike; columns
# floor-r (the floor against find | sort) and v/floor (vardolin against the floor).
#
# Also: vardolin's peak resident bytes per file (ru_maxrss of wait4, the largest of its
# runs), the program's heap bytes per catalogued file (one run of scale_heap), the time
# per file against the smallest size run; and 128-byte reads through 3Fh against cat
# (bench_dos_read). Then, at SCALE_FLOOR_SIZE files (default 300000; empty: none) on
# 1, 2 and all cores: vardolin against the floor on a tree where every file and
# directory carries user.DOSATTRIB (as on a share whose server stores them), and, when
# SCALE_RAMFS names a ramfs mount (mount -t ramfs none DIR), on the same tree there,
# against the floor without attribute reads (ramfs keeps none); beside a vardolin built
# elsewhere when SCALE_BASELINE names one (column base, and v/base).
# A summary of the figures against their aims ends the output.
#
#   bench/scale.sh BUILD_DIR [SCRATCH [SIZE]...]
#
# SCRATCH (default BUILD_DIR/scale-trees) keeps the trees for the next run: a tree is
# made again only when the generator's source changed. Sizes come from the arguments,
# else from SCALE_SIZES (default "20000 100000 300000 1000000"); the pinned tables take
# SCALE_SIZES_2 (default "100000 300000 1000000") and SCALE_SIZES_1 (default "100000
# 1000000"), each only as far as the trees of the first table go, on the CPUs
# SCALE_CPUS_2 (default 0,1) and SCALE_CPUS_1 (default 0); an empty list leaves a table
# out. SCALE_ROUNDS (default 5) rounds, SCALE_READ_ROUNDS (default 7) for the 3Fh reads;
# SCALE_CAP (default 120) seconds at most for any one run: a size whose start takes
# longer is skipped with a note, and so is every larger one of that table.
set -euo pipefail
build=$(cd "${1:?usage: scale.sh BUILD_DIR [SCRATCH [SIZE]...]}" && pwd)
scratch=${2:-$build/scale-trees}
shift $(( $# >= 2 ? 2 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
sizes=${*:-${SCALE_SIZES:-20000 100000 300000 1000000}}
sizes2=${SCALE_SIZES_2-100000 300000 1000000}
sizes1=${SCALE_SIZES_1-100000 1000000}
cpus2=${SCALE_CPUS_2:-0,1}
cpus1=${SCALE_CPUS_1:-0}
rounds=${SCALE_ROUNDS:-5}
read_rounds=${SCALE_READ_ROUNDS:-7}
cap=${SCALE_CAP:-120}
floor_size=${SCALE_FLOOR_SIZE-300000}
ramfs=${SCALE_RAMFS:-}
baseline=${SCALE_BASELINE:-}

vardolin=$build/vardolin
tree_tool=$build/bench/scale_tree
measure=$build/bench/scale_measure
heap_tool=$build/bench/scale_heap
floor_tool=$build/bench/scale_floor
read_tool=$build/bench/bench_dos_read
for tool in "$vardolin" "$tree_tool" "$measure" "$heap_tool" "$floor_tool" "$read_tool"; do
  [ -x "$tool" ] || { echo "scale: no $tool; build first" >&2; exit 1; }
done
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
layout=$(cksum < "$here/scale_tree.cpp" | cut -d' ' -f1)

# Makes or reuses the tree of $1 files as $tree, in $2 (default the scratch folder),
# with $3 given to the generator (--every-attr) and its kind in the name. The marker
# beside it records the generator's layout and its counts, and is written only once
# the tree is whole.
tree_for() {
  local n=$1 where=${2:-$scratch} opt=${3:-} t0 t1
  tree="$where/tree${opt:+-${opt#--}}-$1"
  local mark="$tree.done"
  if [ -d "$tree" ] && [ -f "$mark" ] && [ "$(head -n1 "$mark")" = "layout $layout" ]; then
    echo "  (tree of $n files reused)"
  else
    rm -rf "$tree" "$mark"
    t0=$(date +%s%N)
    "$tree_tool" $opt "$tree" "$n" > "$work/made"
    t1=$(date +%s%N)
    { echo "layout $layout"; cat "$work/made"; } > "$mark"
    echo "  (tree of $n files made in $(( (t1 - t0) / 1000000 )) ms)"
  fi
}

# One run under the cap, pinned by $pin (empty: all cores): sets secs, rss_kb, cpu and
# how ("0", "1", "cap", "signal 9" ...).
pin=()
run() {
  local out=$1 line
  shift
  line=$("$measure" "$cap" "$out" -- "${pin[@]}" "$@")
  secs=${line%% *}
  line=${line#* }
  rss_kb=${line%% *}
  line=${line#* }
  cpu=${line%% *}
  how=${line#* }
}

# The CPUs of the mask in $pin (taskset -c LIST), or all there are.
pin_cpus() {
  [ ${#pin[@]} -gt 0 ] || { nproc; return; }
  local list=${pin[2]} part n=0
  for part in ${list//,/ }; do
    if [[ $part == *-* ]]; then
      n=$(( n + ${part#*-} - ${part%-*} + 1 ))
    else
      n=$(( n + 1 ))
    fi
  done
  echo "$n"
}

# The floor of $1 (modes $2, default those that read the attributes) pinned by $pin:
# sets floor_secs. Pinned, it tries as many threads as CPUs and one more (a thread may
# wait on the disk); on all cores, its default counts.
floor_of() {
  local modes=${2:-get,list0} counts=()
  [ ${#pin[@]} -gt 0 ] && counts=("$(pin_cpus)" "$(( $(pin_cpus) + 1 ))")
  floor_secs=$("${pin[@]}" "$floor_tool" --modes "$modes" "$1" "${counts[@]}" | awk '$1 == "floor" { s = $(NF == 6 ? 2 : 3) } END { print s }')
}

median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1e-9) }'; }

# The dump of a start that reached the first page: waiting for a key under the header.
reached_page() { [ "$(tail -n1 "$1")" = "=waiting" ] && head -n1 "$1" | grep -q "Duplicate Files"; }

find_plain='find "$1" -type f | LC_ALL=C sort'
find_printf='find "$1" -type f -printf "%s %T@ %m %p\n" | LC_ALL=C sort'

status=0
declare -A fig  # figures for the summary, by name

# One table: $1 its title, $2 the sizes, $3 "all" for the full table (memory, heap,
# growth), else the pinned one; pin=() set by the caller.
table() {
  local title=$1 list=$2 full=$3 n over= files dirs v f p c cp rf rp rc peak vm fm pm
  local per_file base_per_file= base_files= last_files= growth= heap catalogued
  echo
  echo "$title"
  if [ "$full" = all ]; then
    printf '%9s %7s %9s %9s %7s %9s %7s %7s %8s %7s %8s %9s %9s %8s %7s\n' files dirs vardolin find ratio \
      find-pf ratio cpu-r floor floor-r v/floor rss_MiB rss_B/f heap_B/f us/file growth
  else
    printf '%9s %9s %9s %7s %9s %7s %7s %9s %7s %8s\n' files vardolin find ratio find-pf ratio cpu-r \
      floor floor-r v/floor
  fi
  for n in $list; do
    if [ -n "$over" ]; then
      echo "$n: skipped: the start of $over files already took more than ${cap} s"
      continue
    fi
    tree_for "$n"
    files=$(sed -n 's/^files \([0-9]*\) dirs .*/\1/p' "$scratch/tree-$n.done")
    dirs=$(sed -n 's/^files [0-9]* dirs \([0-9]*\)/\1/p' "$scratch/tree-$n.done")

    run "$work/dump" "$vardolin" --drive "$tree" --keys ''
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
    run /dev/null sh -c "$find_plain" sh "$tree"
    run /dev/null sh -c "$find_printf" sh "$tree"

    v=() f=() p=() rf=() rp=() rc=() fl=() rl=() rv=() peak=0
    for _ in $(seq "$rounds"); do
      run "$work/dump" "$vardolin" --drive "$tree" --keys ''
      [ "$how" = cap ] && break
      if [ "$how" != 0 ] || ! reached_page "$work/dump"; then
        echo "scale: a timed start on $tree did not reach the first page ($how)" >&2
        status=1
      fi
      v+=("$secs")
      c=$cpu
      (( rss_kb > peak )) && peak=$rss_kb
      run /dev/null sh -c "$find_plain" sh "$tree"
      f+=("$secs")
      run /dev/null sh -c "$find_printf" sh "$tree"
      p+=("$secs")
      cp=$cpu
      floor_of "$tree"
      fl+=("$floor_secs")
      rl+=("$(ratio "$floor_secs" "${f[-1]}")")
      rv+=("$(ratio "${v[-1]}" "$floor_secs")")
      rf+=("$(ratio "${v[-1]}" "${f[-1]}")")
      rp+=("$(ratio "${v[-1]}" "${p[-1]}")")
      rc+=("$(ratio "$c" "$cp")")
    done
    if [ "$how" = cap ]; then
      echo "$n: skipped: a timed start took more than ${cap} s (SCALE_CAP)"
      over=$n
      continue
    fi
    vm=$(median "${v[@]}")
    fm=$(median "${rf[@]}")
    pm=$(median "${rc[@]}")
    fig[$title:$n]=$fm
    fig[$title:cpu:$n]=$pm
    fig[$title:floor:$n]=$(median "${rl[@]}")
    fig[$title:vfloor:$n]=$(median "${rv[@]}")

    if [ "$full" != all ]; then
      printf '%9d %9.3f %9.3f %7.2f %9.3f %7.2f %7.2f %9.3f %7.2f %8.2f\n' "$files" "$vm" "$(median "${f[@]}")" \
        "$fm" "$(median "${p[@]}")" "$(median "${rp[@]}")" "$pm" "$(median "${fl[@]}")" "${fig[$title:floor:$n]}" \
        "${fig[$title:vfloor:$n]}"
      continue
    fi

    heap=-
    "$measure" "$cap" /dev/null -- "$heap_tool" --drive "$tree" --keys '' 2> "$work/heap" > "$work/heap-run"
    if read -r _ _ heap_bytes _ catalogued < <(grep '^scale_heap: heap ' "$work/heap"); then
      heap=$(awk -v h="$heap_bytes" -v c="$catalogued" 'BEGIN { printf "%.1f", c ? h / c : 0 }')
      if [ "$catalogued" != "$files" ]; then
        echo "scale: $catalogued of $files files catalogued" >&2
        status=1
      fi
    fi
    per_file=$(awk -v s="$vm" -v n="$files" 'BEGIN { printf "%.3f", s / n * 1e6 }')
    [ -n "$base_per_file" ] || base_per_file=$per_file
    [ -n "$base_files" ] || base_files=$files
    last_files=$files
    growth=$(ratio "$per_file" "$base_per_file")
    fig[rss]=$(awk -v k="$peak" -v n="$files" 'BEGIN { printf "%.1f", k * 1024 / n }')
    fig[rss_at]=$files
    fig[heap]=$heap
    fig[growth]=$growth
    fig[growth_from]=$base_files
    fig[growth_to]=$files
    printf '%9d %7d %9.3f %9.3f %7.2f %9.3f %7.2f %7.2f %8.3f %7.2f %8.2f %8.1f %9.1f %9s %8.3f %7.2f\n' \
      "$files" "$dirs" "$vm" "$(median "${f[@]}")" "$fm" "$(median "${p[@]}")" "$(median "${rp[@]}")" "$pm" \
      "$(median "${fl[@]}")" "${fig[$title:floor:$n]}" "${fig[$title:vfloor:$n]}" \
      "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "${fig[rss]}" "$heap" "$per_file" "$growth"
  done
  if [ "$full" = all ] && [ -n "$last_files" ] && [ "$last_files" != "$base_files" ]; then
    printf "time per file grew %.2f times from %d to %d files\n" "$growth" "$base_files" "$last_files"
  fi
}

# Only the sizes of $1 that the first table ran too, so no pinned table makes a tree.
within() {
  local s out=
  for s in $1; do
    case " $sizes " in *" $s "*) out+="$s " ;; esac
  done
  echo "$out"
}

pin=()
table "all cores" "$sizes" all
if [ -n "$(within "$sizes2")" ]; then
  pin=(taskset -c "$cpus2")
  table "2 cores (taskset -c $cpus2, the references too)" "$(within "$sizes2")" pinned
fi
if [ -n "$(within "$sizes1")" ]; then
  pin=(taskset -c "$cpus1")
  table "1 core (taskset -c $cpus1, the references too)" "$(within "$sizes1")" pinned
fi
pin=()

# vardolin against the floor of modes $3 on tree $2 ($1 the title), on 1, 2 and all
# cores, ROUNDS alternated rounds, beside the baseline when there is one.
versus() {
  local title=$1 modes=$3 cpus v fl rv b rb
  tree=$2
  echo
  echo "$title"
  printf '%-10s %9s %9s %8s' cores vardolin floor v/floor
  [ -n "$baseline" ] && printf ' %9s %7s' base v/base
  echo
  for cpus in "$cpus1" "$cpus2" all; do
    pin=()
    [ "$cpus" = all ] || pin=(taskset -c "$cpus")
    run /dev/null "$vardolin" --drive "$tree" --keys ''
    v=() fl=() rv=() b=() rb=()
    for _ in $(seq "$rounds"); do
      run "$work/dump" "$vardolin" --drive "$tree" --keys ''
      if [ "$how" != 0 ] || ! reached_page "$work/dump"; then
        echo "scale: a start on $tree did not reach the first page ($how)" >&2
        status=1
      fi
      v+=("$secs")
      floor_of "$tree" "$modes"
      fl+=("$floor_secs")
      rv+=("$(ratio "${v[-1]}" "$floor_secs")")
      if [ -n "$baseline" ]; then
        run /dev/null "$baseline" --drive "$tree" --keys ''
        b+=("$secs")
        rb+=("$(ratio "${v[-1]}" "$secs")")
      fi
    done
    fig[$title:$cpus]=$(median "${rv[@]}")
    printf '%-10s %9.3f %9.3f %8.2f' "$cpus" "$(median "${v[@]}")" "$(median "${fl[@]}")" "${fig[$title:$cpus]}"
    [ -n "$baseline" ] && { fig[$title:base:$cpus]=$(median "${rb[@]}"); printf ' %9.3f %7.2f' "$(median "${b[@]}")" "${fig[$title:base:$cpus]}"; }
    echo
  done
  pin=()
}

t_attr="every entry with user.DOSATTRIB, $floor_size files"
t_ram="ramfs, $floor_size files (floor: getdents64 and statx)"
if [ -n "$floor_size" ]; then
  tree_for "$floor_size" "$scratch" --every-attr
  versus "$t_attr" "$tree" get,list0
  if [ -n "$ramfs" ]; then
    tree_for "$floor_size" "$ramfs"
    versus "$t_ram" "$tree" stat
  fi
fi

# 128-byte reads through 3Fh.
echo
mkdir -p "$work/read"
"$read_tool" "$work/read" "$read_rounds" | tee "$work/read.out"
fig[read]=$(sed -n 's/^ratio //p' "$work/read.out")

echo
echo "measure                                          figure    aim"
row() { printf '%-48s %7s    %s\n' "$1" "${2:--}" "$3"; }
t2="2 cores (taskset -c $cpus2, the references too)"
t1="1 core (taskset -c $cpus1, the references too)"
for n in $(within "$sizes1"); do
  row "1 core, $n files, x the floor" "${fig["$t1:vfloor:$n"]:-}" "<= 1.25"
done
for n in $(within "$sizes2"); do
  row "2 cores, $n files, x the floor" "${fig["$t2:vfloor:$n"]:-}" "<= 1.25"
done
for n in $sizes; do
  [ "$n" -ge 300000 ] || continue
  row "all cores, $n files, x the floor" "${fig["all cores:vfloor:$n"]:-}" "<= 1.6"
  row "all cores, $n files, x find | sort" "${fig["all cores:$n"]:-}" "<= 1"
done
for n in $sizes; do
  [ "$n" -eq 300000 ] || continue
  row "CPU, $n files, x find -printf | sort" "${fig["all cores:cpu:$n"]:-}" "<= 1.5"
done
if [ -n "$floor_size" ]; then
  for c in "$cpus1" "$cpus2" all; do
    [ -n "$ramfs" ] && row "ramfs, cores $c, x the floor without reads" "${fig["$t_ram:$c"]:-}" "<= 1.25"
    [ -n "$baseline" ] && row "every entry stored, cores $c, x baseline" "${fig["$t_attr:base:$c"]:-}" "<= 1"
  done
fi
row "time per file, ${fig[growth_to]:-?} against ${fig[growth_from]:-?}" "${fig[growth]:-}" "<= 1.04"
row "peak resident bytes a file, ${fig[rss_at]:-?} files" "${fig[rss]:-}" "<= 91"
row "128-byte reads through 3Fh, x cat" "${fig[read]:-}" "<= 1.5"
echo "(seconds are medians of $rounds rounds; ratios are vardolin over the reference, each"
echo " round's ratio taken in the round, the median shown; cpu-r is user+sys against the"
echo " -printf find; growth is the time per file over that of the first size run; the"
echo " floor is run in each round, pinned alike)"
exit $status
