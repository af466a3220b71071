#!/usr/bin/env bash
# Runs every benchmark of a build folder: each bench_* executable under $1/bench gets a
# scratch folder of its own inside the build folder, removed afterwards.
set -u
build=${1:?usage: run.sh BUILD_DIR}
status=0
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  scratch="$build/bench-scratch/$name"
  rm -rf "$scratch" && mkdir -p "$scratch"
  echo "== $name"
  "$exe" "$scratch" || status=1
  rm -rf "$scratch"
done
rmdir "$build/bench-scratch" 2>/dev/null
exit $status
