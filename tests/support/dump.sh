# Sourced by the headless end-to-end tests of vardolin: a work folder removed at exit
# (read-only files too), the browser's fixed texts, the dump expected of a run (its 25
# screen rows, then the cursor, current directory and end lines) and check, one run's
# dump against it. Set bin (the vardolin to run) before sourcing, and check_timeout (the
# seconds a run may take, 20 unless set) if runs need longer. fail becomes 1 at the
# first failure; end the test with `exit $fail`.
work=$(mktemp -d)
dump_cleanup() {
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap dump_cleanup EXIT
fail=0

ok() { echo "ok: $1"; }
bad() {
    echo "FAIL: $1"
    fail=1
}

header='                              Duplicate Files'
cmd_name='     Commands: Quit, Attribute, Compare, PgUp, PgDn, ↑, ↓'
cmd_dir='     Commands: Quit, Delete, Rename, PgUp, PgDn, ↑, ↓'

# render ROW=TEXT ... : the 25 screen rows with the given rows filled.
render() {
    local -a rows
    local i
    for ((i = 0; i < 25; i++)); do rows[i]=""; done
    for arg in "$@"; do rows[${arg%%=*}]="${arg#*=}"; done
    printf '%s\n' "${rows[@]}"
}

# trailer CURSOR CWD END: the lines after the screen rows.
trailer() { printf '=cursor %s\n=cwd %s\n=%s' "$1" "$2" "$3"; }

# check NAME DRIVE KEYS EXPECTED [OPTIONS...]: one headless run, its dump against the
# one expected.
check() {
    local name="$1" drive="$2" keys="$3" want="$4"
    shift 4
    local got
    got=$(timeout "${check_timeout:-20}" "$bin" --drive "$drive" "$@" --keys "$keys" 2>&1)
    if [[ "$got" != "$want" ]]; then
        bad "$name"
        diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") | sed 's/^/    /'
    else
        ok "$name"
    fi
}
