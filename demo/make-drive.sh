#!/usr/bin/env bash
# Builds the demo drive in DIR, fresh: a small DOS-like tree with names repeated across
# its directories, equal copies and copies of one size that differ, a read-only copy,
# a hidden file and a hidden directory, an empty file, and fixed times, so every run
# shows the same thing. Whatever DIR held before is replaced. The hidden entries get
# their DOS attributes through SETDOSATTR, the tool of a build folder (default:
# build/setdosattr beside this script's folder).
#
# Usage: demo/make-drive.sh DIR [SETDOSATTR]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then
    echo "usage: $0 DIR [SETDOSATTR]" >&2
    exit 2
fi
dir=$1
tool=${2:-$(dirname "$0")/../build/setdosattr}
if [ ! -x "$tool" ]; then
    echo "$0: no setdosattr at $tool (make build makes it)" >&2
    exit 2
fi
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
# Refuse to empty anything that is plainly not a demo folder of ours.
case "$(cd "$(dirname "$dir")" 2>/dev/null && pwd -P)/$(basename "$dir")" in
    / | "$HOME" | /usr | /usr/* | /etc | /etc/*) echo "$0: refusing to use $dir" >&2; exit 2 ;;
esac
if [ -e "$dir" ]; then
    chmod -R u+w "$dir"
    rm -rf "$dir"
fi
mkdir -p "$dir"
cd "$dir"

# FILE TEXT [TIME]: a file with the given contents and modification time.
put() {
    printf '%b' "$2" >"$1"
    touch -d "${3:-1994-05-31 09:30:00}" "$1"
}

# PATH VALUE: DOS attributes through user.DOSATTRIB; true when the file system took them.
dosattr() { "$tool" "$2" "$1" 2>/dev/null; }

mkdir -p DOS UTIL/OLD BACKUP GAMES

put CONFIG.SYS 'FILES=30\r\nBUFFERS=20\r\n' '1994-05-31 06:22:00'
put AUTOEXEC.BAT '@ECHO OFF\r\nPATH C:\\DOS;C:\\UTIL\r\n' '1994-05-31 06:22:00'
put README.TXT 'Demo drive for Vardolin.\r\n' '1995-01-10 12:00:00'

put DOS/README.TXT 'Demo drive for Vardolin.\r\n' '1995-01-10 12:00:00'
put DOS/EDIT.EXE 'MZ editor, version 2\r\n' '1993-03-10 06:00:00'
put DOS/MEM.EXE 'MZ memory report\r\n' '1993-03-10 06:00:00'
put DOS/FORMAT.COM 'format, shipped copy\r\n' '1993-03-10 06:00:00'
put DOS/EMPTY.DAT '' '1996-02-29 23:59:58'

put UTIL/README.TXT 'Utilities: see OLD for the first versions.\r\n' '1996-07-04 18:45:10'
put UTIL/LIST.COM 'list, a pager, v3\r\n' '1996-07-04 18:45:10'
put UTIL/OLD/EDIT.EXE 'MZ editor, version 1\r\n' '1991-11-02 08:15:00'
put UTIL/OLD/LIST.COM 'list, a pager, v1\r\n' '1991-11-02 08:15:00'
put UTIL/OLD/EMPTY.DAT '' '1991-11-02 08:15:00'

put BACKUP/CONFIG.SYS 'FILES=30\r\nBUFFERS=20\r\n' '1994-05-31 06:22:00'
put BACKUP/AUTOEXEC.BAT '@ECHO OFF\r\nPATH C:\\DOS;C:\\TMP\r\n' '1994-05-30 21:10:00'
put BACKUP/FORMAT.COM 'format, patched copy\r\n' '1994-01-15 10:00:00'
chmod a-w BACKUP/FORMAT.COM

put GAMES/README.TXT 'Demo drive for Vardolin.\r\n' '1995-01-10 12:00:00'
put GAMES/CHESS.EXE 'MZ chess\r\n' '1992-08-08 20:20:20'
put GAMES/SCORES.DAT '0000 0000 0000\r\n' '1997-12-24 17:00:00'

# A hidden file and a hidden directory; a leading dot hides them where xattrs are refused.
put GAMES/SAVE.DAT 'saved game, level 3\r\n' '1997-12-24 17:05:00'
if ! dosattr GAMES/SAVE.DAT 0x22; then
    mv GAMES/SAVE.DAT GAMES/.SAVE.DAT
fi
mkdir -p PRIVATE
put PRIVATE/README.TXT 'Not shown: this directory is hidden.\r\n' '1995-01-10 12:00:00'
touch -d '1995-01-10 12:00:00' PRIVATE
if ! dosattr PRIVATE 0x12; then
    mv PRIVATE .PRIVATE
fi

for d in DOS UTIL/OLD UTIL BACKUP GAMES .; do
    touch -d '1996-07-04 18:45:10' "$d"
done
