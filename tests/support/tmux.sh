# Sourced by the tests that run a program in a real terminal: a tmux server of the
# test's own (no user configuration) with one 80x25 session, a work folder, both removed
# at exit (read-only files too), and waits that poll the pane for up to 10 s, so that
# no test hangs. Set sess (the session's name) before sourcing, and capture_flags (more
# options of capture-pane, e.g. -J) if the test wants them. It sets work and counts
# failures in fails; end the test with tmux_end. Without tmux the test is skipped.
if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed"
    exit 0
fi
work=$(mktemp -d)
sock="vardolin_${sess}_$$"
fails=0

tm() { timeout 10 tmux -L "$sock" -f /dev/null "$@"; }
tmux_cleanup() {
    tm kill-server >/dev/null 2>&1
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work" 2>/dev/null || { sleep 0.5; rm -rf "$work"; }
}
trap tmux_cleanup EXIT

fail() {
    echo "FAIL: $*"
    fails=$((fails + 1))
}

# tmux_start COMMAND: the session, running COMMAND (a shell) in a pane of 80x25.
tmux_start() {
    tm new-session -d -s "$sess" -x 80 -y 25 "$1" || { echo "FAIL: tmux session did not start"; exit 1; }
    tm set -g status off >/dev/null
}

pane() { tm capture-pane -p ${capture_flags:-} -t "$sess"; }
cursor() { tm display-message -p -t "$sess" '#{cursor_y},#{cursor_x}'; }

# wait_for WHAT TEST...: up to 10 s for the test command to succeed.
wait_for() {
    local what="$1"
    shift
    local i
    for ((i = 0; i < 100; i++)); do
        if "$@"; then
            echo "ok: $what"
            return 0
        fi
        sleep 0.1
    done
    fail "$what"
    echo "--- pane:"
    pane | sed 's/^/    /'
    echo "--- cursor $(cursor)"
    return 1
}
row_is() { [[ "$(pane | sed -n "$(($1 + 1))p" | sed 's/ *$//')" == "$2" ]]; }
cursor_is() { [[ "$(cursor)" == "$1" ]]; }
pane_has() { pane | grep -qF -- "$1"; }
# wait_shows TEXT: up to 10 s for the pane to show TEXT.
wait_shows() { wait_for "pane shows: $1" pane_has "$1"; }

# tmux_end PASSED: the verdict; PASSED is said when nothing failed.
tmux_end() {
    if [ "$fails" -ne 0 ]; then
        echo "$fails failure(s)"
        exit 1
    fi
    echo "$1"
    exit 0
}
