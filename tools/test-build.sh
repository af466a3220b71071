#!/usr/bin/env bash
# Runs the tests of one build folder for make test. What ctest says of a failing test
# (its output), of one not run or skipped, and its list of failures come through as they
# come; the lines of tests that started and passed, and ctest's own totals, do not. The
# totals go to BUILD/Testing/summary as one line, "BUILD: N passed, M failed, K skipped",
# which make test prints for each build at its end; ctest's whole output, its time
# included, stays in BUILD/Testing/make-test.log. The status is ctest's.
#
# Usage: tools/test-build.sh BUILD JOBS
set -uo pipefail
build=$1 jobs=$2
mkdir -p "$build/Testing"
log="$build/Testing/make-test.log"
(cd "$build" && ctest --output-on-failure -j "$jobs") 2>&1 | tee "$log" |
    grep --line-buffered -Ev '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$|^Test project |^[0-9]+% tests passed, |^Total Test time ' |
    awk 'NF { if (gap && shown) print ""; print; fflush(); shown = 1; gap = 0; next } { gap = 1 }'
status=${PIPESTATUS[0]}

total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -1)
failed=$(sed -n 's/.*, \([0-9]*\) tests failed out of .*/\1/p' "$log" | tail -1)
skipped=$(grep -c '^ *[0-9]*/[0-9]* Test *#[0-9]*: .*\*\*\*Skipped' "$log")
if [ -n "$total" ]; then
    line="$build: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
else
    line="$build: ctest ended with status $status and no summary (see $log)"
fi
echo "$line" >"$build/Testing/summary"
exit "$status"
