#!/bin/bash
# End-to-end runs of vardolin headless on a drive whose files are hard links of files
# outside it: neither Delete's read-only question nor a start-up redirection may change
# the outside file (mode, content), while deleting a copy removes only its own name.
# $1 is the build folder.
set -u
bin="$1/vardolin"
. "$(dirname "$0")/support/dump.sh"

# A fresh drive in $d and the files outside it in $o: \DOS\DUP.TXT is a read-only link
# of $o/ro.txt, \DUP.TXT a plain copy, \OUT.TXT a writable link of $o/log.txt.
fresh() {
    d="$work/$1/drive"
    o="$work/$1/outside"
    rm -rf "$work/$1"
    mkdir -p "$d/dos" "$o"
    printf 'outside\n' >"$o/ro.txt"
    chmod 444 "$o/ro.txt"
    ln "$o/ro.txt" "$d/dos/dup.txt"
    printf 'same\n' >"$d/dup.txt"
    printf 'log\n' >"$o/log.txt"
    ln "$o/log.txt" "$d/out.txt"
}

# outside_intact NAME: the outside files as fresh made them.
outside_intact() {
    if [[ $(stat -c %a "$o/ro.txt") == 444 && $(cat "$o/ro.txt") == outside &&
          $(stat -c %a "$o/log.txt") == 644 && $(cat "$o/log.txt") == log ]]; then
        ok "$1: the outside files are unchanged"
    else
        bad "$1: the outside files are unchanged"
        stat -c '    %a %n' "$o"/*
    fi
}

page=(0="$header" 2='     DUP.TXT' 3='        \DOS' 4='        \')

fresh delete
check "delete: a read-only link answered Y, Y stays" "$d" "+DYY" \
    "$(render "${page[@]}" 23="$cmd_dir"; trailer 3,8 '\' waiting)"
[[ -f "$d/dos/dup.txt" && $(stat -c %a "$d/dos/dup.txt") == 444 ]] &&
    ok "delete: the copy keeps its name and mode" || bad "delete: the copy keeps its name and mode"
outside_intact delete

# Once writable (by its owner, outside), the same copy is deleted: only its name goes.
chmod 644 "$o/ro.txt"
check "delete: a writable link goes" "$d" "+DY" \
    "$(render 0="$header" 2='     DUP.TXT' 3='        \' 23="$cmd_name"; trailer 2,5 '\' waiting)"
[[ ! -e "$d/dos/dup.txt" && $(cat "$o/ro.txt") == outside && $(stat -c %a "$o/ro.txt") == 644 ]] &&
    ok "delete: the outside file stays whole" || bad "delete: the outside file stays whole"

# Redirections of standard output to a link: refused before the program starts.
for redir in '>OUT.TXT' '>>OUT.TXT' '>\out.txt'; do
    fresh redirect
    got=$(timeout 20 "$bin" --drive "$d" --keys q "$redir" 2>&1 >/dev/null)
    rc=$?
    name="${redir#>}"
    name="${name#>}"
    if [[ $rc == 2 && "$got" == "vardolin: cannot redirect standard output to $name: access denied" ]]; then
        ok "redirect $redir: refused"
    else
        bad "redirect $redir: refused (status $rc: $got)"
    fi
    outside_intact "redirect $redir"
done

exit $fail
