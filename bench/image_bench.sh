#!/usr/bin/env bash
# The image drive's speed, in three parts, each against its host counterpart:
#  - the start to the first page (`--keys ''`) on a FAT32 image of 100,000 files, made
#    with mkfs.fat and `mcopy -s` from a tree of bench/fat_tree.cpp and checked with
#    fsck.fat -n, against the same tree as a host directory (aim: a ratio of at most 1);
#    and the first Delete there (`{Down}DY` less the start alone), which walks every
#    directory once more for the owner of each cluster, against the start on the image;
#    then, where losetup works, the start and the first Delete on that image attached as
#    a loop device (read and written O_DIRECT) against the start on the image file;
#  - the start on a FAT32 image whose root holds 20,000 subdirectories (made with mmd,
#    which takes a minute or two), against the same tree as a host directory (aim: at
#    most 1.5);
#  - Compare of two identical 64 MiB files of an image (`--keys C` less the start alone)
#    against cmp on the same two files copied out with mcopy (aim: at most 2).
# Both images and the files copied out are copied once more with cp, so that all lie in
# the page cache alike, and read once before the timed runs. Medians of ROUNDS rounds.
#
#   bench/image_bench.sh BUILD_DIR
#
# IMAGE_FILES (default 100000), IMAGE_SUBDIRS (20000), IMAGE_MIB (64) and IMAGE_ROUNDS
# (5) change the sizes and the rounds.
set -euo pipefail
build=$(cd "${1:?usage: image_bench.sh BUILD_DIR}" && pwd)
files=${IMAGE_FILES:-100000}
subdirs=${IMAGE_SUBDIRS:-20000}
mib=${IMAGE_MIB:-64}
rounds=${IMAGE_ROUNDS:-5}
vardolin=$build/vardolin
tree_tool=$build/bench/fat_tree
measure=$build/bench/scale_measure
for tool in "$vardolin" "$tree_tool" "$measure"; do
  [ -x "$tool" ] || { echo "image_bench: no $tool; build first" >&2; exit 1; }
done
export MTOOLS_SKIP_CHECK=1
work=$(mktemp -d -p "$build" image-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# secs COMMAND...: the wall seconds of one run (its output kept in $work/out); fails
# unless it ended with status 0.
secs() {
  local line
  line=$("$measure" 0 "$work/out" -- "$@")
  [ "${line##* }" = 0 ] || { echo "image_bench: $* ended ${line##* }" >&2; exit 1; }
  echo "${line%% *}"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1e-9) }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
reached_page() { [ "$(tail -n1 "$work/out")" = "=waiting" ] && head -n1 "$work/out" | grep -q "Duplicate Files"; }

# starts IMAGE TREE WHAT: the start on each in turn, a warm-up and then $rounds rounds;
# sets si and sh to the medians (image, host tree).
starts() {
  local k a b i=() h=()
  for k in $(seq 0 "$rounds"); do
    a=$(secs "$vardolin" --drive "$1" --keys '')
    reached_page || { echo "image_bench: the start on the $3 image did not reach the first page" >&2; cat "$work/out" >&2; exit 1; }
    b=$(secs "$vardolin" --drive "$2" --keys '')
    reached_page || { echo "image_bench: the start on the $3 tree did not reach the first page" >&2; exit 1; }
    [ "$k" = 0 ] && continue  # the warm-up
    i+=("$a") h+=("$b")
  done
  si=$(median "${i[@]}") sh=$(median "${h[@]}")
}

# Part 1: the start.
t0=$(date +%s)
"$tree_tool" "$work/tree" "$files" >/dev/null
# One cluster of 4 KiB a file and room to spare.
mkfs.fat -C -F 32 -s 8 "$work/made.img" $(( (files * 5 + 65536) )) >/dev/null
(cd "$work/tree" && mcopy -s -m -i "$work/made.img" ./* ::/)
fsck.fat -n "$work/made.img" >"$work/fsck" || { echo "image_bench: fsck.fat -n finds the image damaged:" >&2; cat "$work/fsck" >&2; exit 1; }
cp "$work/made.img" "$work/tree.img"
rm "$work/made.img"
echo "  (tree and image of $files files made in $(( $(date +%s) - t0 )) s)"
cat "$work/tree.img" >/dev/null
starts "$work/tree.img" "$work/tree" files
echo "start, $files files: image $(ms "$si"), host tree $(ms "$sh"), ratio $(ratio "$si" "$sh") (aim <= 1)"
# The first Delete: each round on a fresh copy, as it changes the image.
d=()
for k in $(seq 0 "$rounds"); do
  cp "$work/tree.img" "$work/del.img"
  cat "$work/del.img" >/dev/null
  a=$(secs "$vardolin" --drive "$work/del.img" --keys '{Down}DY')
  [ "$k" = 0 ] && continue
  d+=("$a")
done
sd=$(median "${d[@]}")
del_only=$(awk -v a="$sd" -v b="$si" 'BEGIN { print a - b }')
echo "first delete, $files files: $(ms "$del_only") beyond the start, $(ratio "$del_only" "$si") of the start"

# Part 1b: the same image as a loop device, which is read and written O_DIRECT (past
# the device's page cache), against the image file: the start alternated with the
# start on the file, and the first Delete each round on a fresh copy attached anew.
if dev=$(losetup -f --show "$work/tree.img" 2>/dev/null); then
  i=() h=() d=()
  for k in $(seq 0 "$rounds"); do
    a=$(secs "$vardolin" --drive "$dev" --keys '')
    reached_page || { echo "image_bench: the start on the loop device did not reach the first page" >&2; exit 1; }
    b=$(secs "$vardolin" --drive "$work/tree.img" --keys '')
    [ "$k" = 0 ] && continue
    i+=("$a") h+=("$b")
  done
  losetup -d "$dev"
  sdev=$(median "${i[@]}") sfile=$(median "${h[@]}")
  for k in $(seq 0 "$rounds"); do
    cp "$work/tree.img" "$work/del.img"
    dev=$(losetup -f --show "$work/del.img")
    a=$(secs "$vardolin" --drive "$dev" --keys '{Down}DY')
    losetup -d "$dev"
    [ "$k" = 0 ] && continue
    d+=("$a")
  done
  sd=$(median "${d[@]}")
  echo "start, $files files on a loop device: $(ms "$sdev"), on the image file $(ms "$sfile"), ratio $(ratio "$sdev" "$sfile");" \
    "first delete $(ms "$(awk -v a="$sd" -v b="$sdev" 'BEGIN { print a - b }')") beyond the start"
else
  echo "  (no loop device here: the device part is skipped)"
fi
rm -rf "$work/tree" "$work/tree.img" "$work/del.img"

# Part 2: a root of many subdirectories.
t0=$(date +%s)
mkdir "$work/wide"
(cd "$work/wide" && seq -f "D%05g" 1 "$subdirs" | xargs mkdir)
echo same >"$work/wide/D00001/SAME.TXT"
echo same >"$work/wide/D00002/SAME.TXT"
mkfs.fat -C -F 32 -s 1 "$work/made.img" $(( subdirs * 2 + 65536 )) >/dev/null
seq -f "::D%05g" 1 "$subdirs" | xargs mmd -i "$work/made.img"
mcopy -i "$work/made.img" "$work/wide/D00001/SAME.TXT" ::D00001/SAME.TXT
mcopy -i "$work/made.img" "$work/wide/D00002/SAME.TXT" ::D00002/SAME.TXT
cp "$work/made.img" "$work/wide.img"
rm "$work/made.img"
echo "  (tree and image of $subdirs subdirectories made in $(( $(date +%s) - t0 )) s)"
cat "$work/wide.img" >/dev/null
starts "$work/wide.img" "$work/wide" wide
echo "start, a root of $subdirs subdirectories: image $(ms "$si"), host tree $(ms "$sh"), ratio $(ratio "$si" "$sh") (aim <= 1.5)"
rm -rf "$work/wide" "$work/wide.img"

# Part 3: Compare.
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/big"
mkfs.fat -C -F 32 "$work/made.img" $((2 * mib * 1024 + 65536)) >/dev/null
mmd -i "$work/made.img" ::A ::B
mcopy -i "$work/made.img" "$work/big" ::A/BIG.DAT
mcopy -i "$work/made.img" "$work/big" ::B/BIG.DAT
mkdir -p "$work/out-a" "$work/out-b"
mcopy -i "$work/made.img" ::A/BIG.DAT "$work/out-a/"
mcopy -i "$work/made.img" ::B/BIG.DAT "$work/out-b/"
cp "$work/made.img" "$work/cmp.img"
cp "$work/out-a/BIG.DAT" "$work/a.dat"
cp "$work/out-b/BIG.DAT" "$work/b.dat"
rm -rf "$work/made.img" "$work/big" "$work/out-a" "$work/out-b"
cat "$work/cmp.img" "$work/a.dat" "$work/b.dat" >/dev/null
c=() s=() p=()
for k in $(seq 0 "$rounds"); do
  a=$(secs "$vardolin" --drive "$work/cmp.img" --keys C)
  grep -q '^Files are identical$' "$work/out" || { echo "image_bench: Compare did not find the files identical" >&2; cat "$work/out" >&2; exit 1; }
  b=$(secs "$vardolin" --drive "$work/cmp.img" --keys '')
  d=$(secs cmp "$work/a.dat" "$work/b.dat")
  [ "$k" = 0 ] && continue
  c+=("$a") s+=("$b") p+=("$d")
done
sc=$(median "${c[@]}") ss=$(median "${s[@]}") sp=$(median "${p[@]}")
cmp_only=$(awk -v a="$sc" -v b="$ss" 'BEGIN { print a - b }')
echo "compare, 2 x $mib MiB in an image: vardolin $(ms "$cmp_only") (with its start $(ms "$sc")), cmp $(ms "$sp"), ratio $(ratio "$cmp_only" "$sp") (aim <= 2)"
