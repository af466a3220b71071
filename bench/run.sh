#!/usr/bin/env bash
# Runs every benchmark of a build folder ($1): each bench_* executable under $1/bench
# with a scratch folder of its own inside the build folder (removed afterwards), then
# every other bench/*.sh script with the build folder as its argument.
set -u
build=${1:?usage: run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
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
for script in "$here"/*.sh; do
  [ "$(basename "$script")" = run.sh ] && continue
  echo "== $(basename "$script")"
  bash "$script" "$build" || status=1
done
exit $status
