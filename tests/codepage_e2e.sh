#!/bin/bash
# End-to-end runs with --codepage: vardolin headless on a tree of Cyrillic UTF-8 host
# names in code page 866 (the page as shown, a rename typed in Cyrillic made on the
# host in UTF-8), keys typed through the small test machine, and the refusals of code
# pages that are no number or not known. $1 is the build folder.
set -u
bin="$1/vardolin"
keyecho="$(cd "$1" && pwd)/tests/entry_keyecho"
. "$(dirname "$0")/support/dump.sh"

# ОТЧЁТ.txt (valid 8.3 bytes in 866) and a long name (an alias) in \ and in \АРХИВ.
tree="$work/tree"
mkdir -p "$tree/АРХИВ"
echo a >"$tree/ОТЧЁТ.txt"
echo b >"$tree/АРХИВ/ОТЧЁТ.txt"
echo c >"$tree/Протокол собрания.txt"
echo d >"$tree/АРХИВ/Протокол собрания.txt"

page=(0="$header" 2='     ОТЧЁТ.TXT' 3='        \АРХИВ' 4='        \' 5='     ПРОТОК~1.TXT'
      6='        \АРХИВ' 7='        \')
check "866: names shown in their page" "$tree" "" \
    "$(render "${page[@]}" 23="$cmd_name"; trailer 2,5 '\' waiting)" --codepage 866
check "866: a directory of Cyrillic name in a message" "$tree" "{Down}V" \
    "$(render "${page[@]}" 0='Viewing file ОТЧЁТ.TXT from directory \АРХИВ' 23="$cmd_dir"
       trailer 3,8 '\' waiting)" --codepage=866
# The same tree in 437 has no such letters: every name is an alias of "_".
check "437: Cyrillic names have no glyphs" "$tree" "" \
    "$(render 0="$header" 2='     ______~1.TXT' 3='        \' 4='        \_____~1' \
        5='     _____~1.TXT' 6='        \_____~1' 7='        \' 23="$cmd_name"
       trailer 2,5 '\' waiting)"

# A rename typed in Cyrillic: the host name is the UTF-8 of the typed letters.
check "866: rename typed in Cyrillic" "$tree" "{Down}RИТОГ.TXT{Enter}" \
    "$(render 0="$header" 2='     ОТЧЁТ.TXT' 3='        \' 4='     ПРОТОК~1.TXT' \
        5='        \АРХИВ' 6='        \' 23="$cmd_name"
       trailer 2,5 '\' waiting)" --codepage 866
if [ -f "$tree/АРХИВ/ИТОГ.TXT" ] && [ ! -e "$tree/АРХИВ/ОТЧЁТ.txt" ] &&
   [ "$(cat "$tree/АРХИВ/ИТОГ.TXT")" = b ]; then
    ok "866: renamed on the host in UTF-8"
else
    bad "866: renamed on the host in UTF-8"
    ls "$tree/АРХИВ"
fi

# DOS folds names with the page's case table: école.txt and ÉCOLE.TXT are one name in
# 850, as they are in 437 (82h é, 90h É in both).
latin="$work/latin"
mkdir -p "$latin/sub"
echo 1 >"$latin/école.txt"
echo 2 >"$latin/sub/ÉCOLE.TXT"
for cp in 850 437; do
    check "$cp: école.txt and ÉCOLE.TXT are one name" "$latin" "" \
        "$(render 0="$header" 2='     ÉCOLE.TXT' 3='        \SUB' 4='        \' 23="$cmd_name"
           trailer 2,5 '\' waiting)" --codepage $cp
done

# A Rename on an image typed in small letters stores DOS's capitals, as mdir shows
# them in the same code page.
if command -v mkfs.fat >/dev/null && command -v mdir >/dev/null; then
    renamed_on_image() {  # PAGE TYPED WANT
        local img="$work/cp$1.img"
        rm -f "$img"
        mkfs.fat -C "$img" 1440 >/dev/null
        echo x >"$work/old.txt"
        mmd -i "$img" ::SUB
        mcopy -i "$img" "$work/old.txt" ::OLD.TXT
        mcopy -i "$img" "$work/old.txt" ::SUB/OLD.TXT
        timeout 20 "$bin" --drive "$img" --codepage "$1" --keys "{Down}R$2{Enter}" >/dev/null
        printf 'default_codepage=%s\n' "$1" >"$work/mtoolsrc"
        local got
        got=$(MTOOLSRC="$work/mtoolsrc" LC_ALL=C.UTF-8 mdir -/ -b -i "$img" :: | grep -v '/$' | sed 's|.*/||' | LC_ALL=C sort)
        if [ "$got" = "$(printf '%s\n' OLD.TXT "$3" | LC_ALL=C sort)" ]; then
            ok "$1: a Rename to $2 on an image stores $3"
        else
            bad "$1: a Rename to $2 on an image stores $3"
            printf '%s\n' "$got" | sed 's/^/    /'
        fi
    }
    renamed_on_image 866 дневник.txt ДНЕВНИК.TXT
    renamed_on_image 850 àñé.txt ÀÑÉ.TXT
    renamed_on_image 437 àñé.txt AÑÉ.TXT  # 437 has no À: the plain A
fi

# Keys through the test machine: its title's control-range glyphs are the same in
# every page, a typed letter is its byte in the page chosen.
title='KEYECHO ↑↓│█ argc=1'
keys() {
    local name="$1" want="$2"
    shift 2
    local got
    got=$(cd "$work" && timeout 10 "$keyecho" "$@" 2>&1)
    if [[ "$got" != "$want" ]]; then
        bad "$name"
        diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") | sed 's/^/    /'
    else
        ok "$name"
    fi
}
keys "866: Cyrillic keys" \
    "$(render 0="$title" 2='key 86' 3='key F1' 4='key 80' 5='key 71'; trailer 6,0 '\' 'ended 0')" \
    --codepage 866 --keys 'Жё{x80}q'
keys "850: keys of the page" \
    "$(render 0="$title" 2='key 9B' 3='key D5' 4='key 71'; trailer 5,0 '\' 'ended 0')" \
    --codepage 850 --keys 'øıq'
printf 'я{Enter}q' >"$work/keys.txt"
keys "866: a key file" \
    "$(render 0="$title" 2='key EF' 3='key 0D' 4='key 71'; trailer 5,0 '\' 'ended 0')" \
    --keys-file "$work/keys.txt" --codepage 866

# Refusals: one line on stderr starting "vardolin: ", status 2, nothing on stdout.
refuse() {
    local name="$1"
    shift
    (cd "$work" && timeout 10 "$keyecho" "$@" >"$work/out" 2>"$work/err" </dev/null)
    local rc=$?
    if [ "$rc" = 2 ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" = 1 ] &&
       grep -q '^vardolin: ' "$work/err"; then
        ok "$name"
    else
        bad "$name (status $rc)"
        cat "$work/out" "$work/err"
    fi
}
refuse "unknown code page" --codepage 999 --keys q
refuse "no number" --codepage x --keys q
refuse "empty" --codepage= --keys q
refuse "not a DOS code page" --codepage 1252 --keys q
refuse "refused before help" --codepage 999 --help
refuse "a letter of another page" --keys 'Жq'
refuse "a letter of another page in a file" --codepage 850 --keys-file "$work/keys.txt"
grep -q '^vardolin: --codepage 999: not a DOS code page known here (437, ' \
    <(cd "$work" && "$keyecho" --codepage 999 --keys q 2>&1) &&
    ok "the refusal names the option, the number and the known pages" ||
    bad "the refusal names the option, the number and the known pages"

(cd "$work" && "$keyecho" --help) | grep -q -- '--codepage N' && ok "help" || bad "help lists --codepage"

exit $fail
