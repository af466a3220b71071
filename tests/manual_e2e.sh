#!/bin/bash
# The manual page against the program: every option --help lists has an entry in the
# manual's OPTIONS section and every entry there is one --help lists, and both name the
# same version. $1 is the build folder.
set -u
bin="$(cd "$1" && pwd)/vardolin"
page="$(dirname "$0")/../vardolin.1"
fail=0

# The options of --help: its lines that begin with the option.
from_help=$("$bin" --help | sed -n 's/^  \(--[a-z][a-z-]*\).*/\1/p' | sort -u)
# The manual's: the tag line after each .TP of OPTIONS, as .B or .BI, dashes escaped.
from_page=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" |
    awk 'tp && /^\.BI? / { print $2 } { tp = /^\.TP/ }' | sed 's/\\-/-/g' | sort -u)

if [ -z "$from_help" ] || [ "$from_help" != "$from_page" ]; then
    echo "FAIL: the options of --help and of the manual differ (< help, > manual)"
    diff <(printf '%s\n' "$from_help") <(printf '%s\n' "$from_page") | sed 's/^/    /'
    fail=1
else
    echo "ok: --help and the manual list the same $(printf '%s\n' "$from_help" | wc -l) options"
fi

version=$("$bin" --version | sed -n 's/^vardolin //p')
if grep -q "^\.TH VARDOLIN 1 [0-9]* \"Vardolin $version\"" "$page" && [ -n "$version" ]; then
    echo "ok: the manual is of version $version"
else
    echo "FAIL: the manual is not of version '$version'"
    fail=1
fi
exit $fail
