#!/bin/bash
# The DOS build's start-up under DOSBox against the stand-in's: the words it cannot take
# and a redirection that fails end the run before the program, with the stand-in's
# line on standard error and return code 2; a stack size is taken and ignored; an
# argument makes the program end at once with 0; keys and a Rename's word come from a
# file named by <NAME. The words reach the program past DOSBox's shell (dosbox-keys.sh
# hands them over in a file). $1 is the build folder.
. "$(dirname "$0")/setup.sh" "$1"
floppy "$work/fat12.img"

for words in '<' '>' '>>' '=12x' '=' '<NONE.TXT' '<\NONE\X.TXT'; do
    want=$("$bin" --drive "$work/fat12.img" --keys '' -- "$words" 2>&1 >/dev/null)
    status=$?
    got=$(bash "$runner" "$build" "$work/fat12.img" '' "$words" 2>&1)
    if [ $status = 2 ] && [ "$(tail -1 <<<"$got")" = "=ended 2" ] && grep -qFx -- "$want" <<<"$got"; then
        ok "$words: refused with the stand-in's line: $want"
    else
        bad "$words: the stand-in said \"$want\" (status $status); DOS showed:"
        sed 's/^/    /' <<<"$got"
    fi
done

for words in '=256' 'ARG'; do
    want=$("$bin" --drive "$work/fat12.img" --keys '' -- "$words" 2>&1)
    got=$(bash "$runner" "$build" "$work/fat12.img" '' "$words" 2>&1)
    if [ "$words" = ARG ]; then
        # Nothing drawn: DOSBox's own lines stay; only the end is compared.
        want=$(tail -2 <<<"$want") got=$(tail -2 <<<"$got")
    fi
    same_screen "$words" "$want" "$got"
done
# Standard input from a file of the drive: Down, a Rename of \CFG.SYS whose word is read
# by the word input from the same file, Quit. RUNKEYS's own key is never asked for, as
# DOS reads the file, not the keyboard.
for m in stand-in dos; do
    cp "$work/fat12.img" "$work/$m.img"
    printf '\000\120RNEW.TXT\rQ' >"$work/keys.txt"
    mcopy -i "$work/$m.img" "$work/keys.txt" ::KEYS.TXT
done
want=$("$bin" --drive "$work/stand-in.img" --keys '' -- '<\KEYS.TXT' 2>&1)
got=$(bash "$runner" "$build" "$work/dos.img" x '<\KEYS.TXT' 2>&1)
same_screen "<\KEYS.TXT: the run's end" "$want" "$got"
[ "$(tail -1 <<<"$got")" = "=ended 0" ] || bad "<\KEYS.TXT: the run did not end by Quit"
for m in stand-in dos; do
    if [ "$(mdir -b -i "$work/$m.img" ::NEW.TXT 2>&1)" = "::/NEW.TXT" ] &&
        ! mdir -i "$work/$m.img" ::CFG.SYS >/dev/null 2>&1; then
        ok "<\KEYS.TXT: the $m image holds \CFG.SYS as \NEW.TXT"
    else
        bad "<\KEYS.TXT: the $m image was not renamed"
    fi
done
exit $fail
