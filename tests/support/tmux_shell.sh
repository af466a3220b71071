# Sourced after tmux.sh by the terminal tests that start vardolin from a shell: a bare
# shell in the session with a prompt of its own, vardolin started there on a drive, and
# the check that the shell's prompt is back on the line after vardolin's end. Set bin
# (the vardolin to run) before calling vardolin_start.

# shell_start PROMPT: the shell, with PROMPT$ as its prompt; false if it never shows.
shell_start() {
    shell_prompt="$1\$"
    tmux_start "env -i PATH=/usr/bin:/bin HOME=$work TERM=xterm-256color PS1='$1\$ ' \
         ASAN_OPTIONS='${ASAN_OPTIONS:-}' UBSAN_OPTIONS='${UBSAN_OPTIONS:-}' bash --norc --noprofile"
    wait_for "shell prompt" pane_has "$shell_prompt"
}

# vardolin_start DRIVE: vardolin on DRIVE, its exit status printed when it ends.
vardolin_start() { tm send-keys -t "$sess" "'$bin' --drive '$1'; echo vardolin-exit-\$?" Enter; }

# vardolin_quit: q, then the end with status 0 and the prompt on the line after it.
prompt_after_exit() { pane | grep -A1 -F vardolin-exit-0 | grep -qF "$shell_prompt"; }
vardolin_quit() {
    tm send-keys -t "$sess" q
    wait_for "q: the program ended with 0" pane_has 'vardolin-exit-0'
    wait_for "q: the shell prompt is back" prompt_after_exit
}
