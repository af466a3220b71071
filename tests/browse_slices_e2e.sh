#!/bin/bash
# End-to-end runs of the browser on a name in 40 directories, more than a page holds:
# vardolin headless, every copy reached by Down and Page Down and back by Up and Page Up
# (one run per number of keys), the pages of its slices exactly, and Attribute, Delete,
# Rename and Compare on a sliced page, with the tree checked on disk afterwards.
# $1 is the build folder.
set -u
bin="$1/vardolin"
. "$(dirname "$0")/support/dump.sh"
export TZ=UTC

# AAA.TXT in \ and \D01; BIG.TXT in \D01 .. \D40, the copy in \Dnn holding nn bytes;
# ZED.TXT in \ and \D40.
fresh() {
    d="$work/$1"
    rm -rf "$d"
    mkdir -p "$d"
    local k dir
    for ((k = 1; k <= 40; k++)); do
        dir=$(printf 'd%02d' "$k")
        mkdir "$d/$dir"
        head -c "$k" /dev/zero | tr '\0' x >"$d/$dir/big.txt"
        touch -d '1987-05-09 09:05:04' "$d/$dir/big.txt"
    done
    echo a >"$d/aaa.txt"
    echo a >"$d/d01/aaa.txt"
    echo z >"$d/zed.txt"
    echo z >"$d/d40/zed.txt"
}
fresh tree
tree=$d

# big_page NOTE CMD FIRST LAST [SKIP]: a page of BIG.TXT, its name line with NOTE, from
# row 3 the directory lines of copies FIRST to LAST but SKIP, and the command line CMD.
big_page() {
    local note="$1" cmd="$2" first="$3" last="$4" skip="${5:-}" row=3 k
    local -a rows=(0="$header" 2="$(printf '%-40s%s' '     BIG.TXT' "$note")")
    for ((k = first; k <= last; k++)); do
        [[ $k == "$skip" ]] && continue
        rows+=("$row=$(printf '        \\D%02d' "$k")")
        row=$((row + 1))
    done
    render "${rows[@]}" 23="$cmd"
}
slice() { big_page "copies $1-$2 of $3" "$cmd_name" "$1" "$2"; }
disk_ok() { if "${@:2}"; then ok "$1"; else bad "$1"; fi; }

check "the first page ends before the big group" "$tree" "" \
    "$(render 0="$header" 2='     AAA.TXT' 3='        \' 4='        \D01' 23="$cmd_name"
       trailer 2,5 '\' waiting)"
check "down onto the big group: its first slice" "$tree" "+++" \
    "$(slice 1 18 40; trailer 2,5 '\' waiting)"
check "page down: the second slice" "$tree" "{PgDn}{PgDn}" \
    "$(slice 19 36 40; trailer 2,5 '\' waiting)"
check "page down: the last slice, four copies" "$tree" "{PgDn}{PgDn}{PgDn}" \
    "$(slice 37 40 40; trailer 2,5 '\' waiting)"
check "down off a full slice: the next slice's first line" "$tree" "{PgDn}$(printf '+%.0s' {1..19})" \
    "$(big_page 'copies 19-36 of 40' "$cmd_dir" 19 36; trailer 3,8 '\' waiting)"

# One run per number of keys: the line under the cursor, and every directory line of
# the page with the name line above it. The cursor must stand on rows 2 to 20, on the
# first character of a drawn line.
all_copies() {
    printf 'AAA.TXT \\\nAAA.TXT \\D01\n'
    local k
    for ((k = 1; k <= 40; k++)); do printf 'BIG.TXT \\D%02d\n' "$k"; done
    printf 'ZED.TXT \\\nZED.TXT \\D40\n'
}
# run_keys KEYS: the dump of one run in the array dump (rows 0..24, then the trailer).
run_keys() { mapfile -t dump < <(timeout 20 "$bin" --drive "$tree" --keys "$1" 2>&1); }
page_copies() {
    local r name=""
    for ((r = 2; r <= 20; r++)); do
        case "${dump[r]}" in
            '        '*) echo "$name ${dump[r]#        }" ;;
            '     '[!\ ]*) name=${dump[r]#     }; name=${name%% *} ;;
        esac
    done
}
# cursor_copy: the copy under the cursor (nothing on a name line); what is wrong with
# where the cursor stands goes to standard error.
cursor_copy() {
    local at=${dump[25]#=cursor } r name
    local row=${at%,*} col=${at#*,}
    if ((row < 2 || row > 20)); then echo "cursor off the page: $at" >&2; return; fi
    case "${dump[row]}" in
        '        '[!\ ]*) ((col == 8)) || echo "cursor at $at, not on the line's text" >&2 ;;
        '     '[!\ ]*) ((col == 5)) || echo "cursor at $at, not on the line's text" >&2; return ;;
        *) echo "cursor on row $row, no line there" >&2; return ;;
    esac
    for ((r = row - 1; r >= 2; r--)); do
        case "${dump[r]}" in '     '[!\ ]*) name=${dump[r]#     }; name=${name%% *}; break ;; esac
    done
    echo "$name ${dump[row]#        }"
}
# walk NAME PREFIX KEY STEPS HOW: runs of PREFIX and 0..STEPS presses of KEY; the copies
# reached are those under the cursor (HOW cursor) or every copy drawn (HOW page).
walk() {
    local name="$1" prefix="$2" key="$3" steps="$4" how="$5" n keys="" seen
    seen=$(for ((n = 0; n <= steps; n++)); do
        run_keys "$prefix$keys"
        if [[ $how == page ]]; then cursor_copy >/dev/null; page_copies; else cursor_copy; fi
        keys+="$key"
    done 2>"$work/walk.err" | sort -u)
    if [[ -s "$work/walk.err" ]]; then
        bad "$name: the cursor left the drawn lines"
        sed 's/^/    /' "$work/walk.err"
    elif [[ "$seen" != "$(all_copies | sort)" ]]; then
        bad "$name: not every copy reached"
        diff <(all_copies | sort) <(printf '%s\n' "$seen") | sed 's/^/    /'
    else
        ok "$name"
    fi
}
walk "down puts the cursor on every copy" "" "+" 46 cursor
walk "page down shows every copy" "" "P" 5 page
walk "up from the last page shows every copy" "PPPPP" "-" 8 page
walk "page up from the last page shows every copy" "PPPPP" "U" 6 page
check "up into the big group: its last slice" "$tree" "PPPPP-" \
    "$(slice 37 40 40; trailer 2,5 '\' waiting)"
check "up on row 2 of a slice: the slice before" "$tree" "PPP-" \
    "$(slice 19 36 40; trailer 2,5 '\' waiting)"

# Attribute on a sliced page: a line beside each copy drawn, nothing below the page.
info() { printf '%-40s    A  5/ 9/87 09:05:04am %10d' "$(printf '        \\D%02d' "$1")" "$1"; }
attr_rows=()
for ((k = 19; k <= 36; k++)); do attr_rows+=("$((k - 16))=$(info "$k")"); done
check "attribute: the copies of the slice" "$tree" "PPa" \
    "$(render 0="$header" 2="$(printf '%-40s%s' '     BIG.TXT' 'copies 19-36 of 40')" \
              "${attr_rows[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)"
check "attribute: the last slice's four" "$tree" "PPPa" \
    "$(render 0="$header" 2="$(printf '%-40s%s' '     BIG.TXT' 'copies 37-40 of 40')" \
              3="$(info 37)" 4="$(info 38)" 5="$(info 39)" 6="$(info 40)" 23="$cmd_name"
       trailer 2,5 '\' waiting)"

# Delete and Rename of copy 25, on row 9 of the second slice.
gone_page() { big_page 'copies 19-36 of 39' "$cmd_name" 19 37 25; }
others_stay() {
    local k
    for ((k = 1; k <= 40; k++)); do
        ((k == 25)) && continue
        [[ -f "$d/$(printf 'd%02d' "$k")/big.txt" ]] || return 1
    done
}
fresh del
check "delete: copy 25 goes, the page starts again from its slice" "$d" "PP+++++++dy" \
    "$(gone_page; trailer 2,5 '\' waiting)"
disk_ok "delete: \\D25\\BIG.TXT is gone" test ! -e "$d/d25/big.txt"
disk_ok "delete: the other 39 copies stay" others_stay
fresh ren
check "rename: copy 25, the page starts again from its slice" "$d" "PP+++++++rNEW.TXT{Enter}" \
    "$(gone_page; trailer 2,5 '\' waiting)"
disk_ok "rename: \\D25\\BIG.TXT is \\D25\\NEW.TXT" \
    bash -c "test ! -e '$d/d25/big.txt' && [[ \$(cat '$d/d25/NEW.TXT') == $(printf 'x%.0s' {1..25}) ]]"
disk_ok "rename: the other 39 copies stay" others_stay

# Compare on a sliced page: the whole group's pairs, the last of them at the end, then
# the page of the same slice again.
compare_lines() {
    local s u
    for ((s = 1; s < 40; s++)); do
        for ((u = s + 1; u <= 40; u++)); do
            printf 'Comparing files \\D%02d\\BIG.TXT and \\D%02d\\BIG.TXT\n' "$s" "$u"
            echo 'Size of files not equal'
        done
    done
}
mapfile -t last_lines < <(compare_lines | tail -24)
compare_rows=()
for ((r = 0; r < 23; r++)); do compare_rows+=("$r=${last_lines[r]}"); done
check "compare: the last pairs of the whole group" "$tree" "PPPc" \
    "$(render "${compare_rows[@]}" 23="${last_lines[23]:0:1}Press any key to continue"
       trailer 24,0 '\' waiting)"
check "compare: a key brings back the same slice" "$tree" "PPPc " \
    "$(slice 37 40 40; trailer 2,5 '\' waiting)"

exit $fail
