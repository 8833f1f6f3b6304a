#!/bin/bash
# The browser's frame in a real terminal: in a folder more than 100 characters
# deep whose last name is in wide characters, the top border holds the
# shortened directory, the page counter and the right corner, and every row
# of the panel closes at column 58, under the C locale and a UTF-8 one.
. "$(dirname "$0")/e2e_lib.sh"
DEMO=$(e2e_exe "${1:?path to wq4_demo}")
e2e_need tmux
e2e_setup
# tmux itself reads and prints the screen as UTF-8, whatever karv's locale.
export LC_ALL=C.UTF-8

ROOT="$WORK/root"
LEVEL=level-one-of-a-deep-folder
WIDE=日本語フォルダ
DEEP="$ROOT/$LEVEL/$LEVEL/$LEVEL/$LEVEL/$WIDE"
mkdir -p "$DEEP"
printf 'x' > "$DEEP/表計算.txt"
DOS='A:\'"$LEVEL"'\'"$LEVEL"'\'"$LEVEL"'\'"$LEVEL"'\'"$WIDE"
[[ ${#DOS} -gt 100 ]] || fail "the folder is not deep enough: ${#DOS}"

# columns TEXT: the columns TEXT takes on the screen (a wide character two).
columns() { printf '%s' "$1" | wc -L; }

for locale in C C.UTF-8; do
  tmux_start frame \
    "cd '$DEEP' && LC_ALL=$locale KARV_DRIVES='A=$ROOT' '$DEMO' 0x1B27; echo EXIT=\$?; sleep 600"
  wait_for 'Now directry    =' || continue
  wait_for '01/01'
  TOP=$(row 8)
  [[ "$TOP" == '  +---Now directry    =...p-folder\'"$WIDE"' 01/01--+' ]] ||
    fail "$locale: top border: [$TOP]"
  for r in $(seq 8 20); do
    line=$(row "$r")
    [[ $(columns "$line") -eq 58 && "${line:2:1}" =~ [|+] && "${line: -1}" =~ [|+] ]] ||
      fail "$locale: row $r does not close at column 58: [$line]"
  done
  [[ "$(row 9)" == *"表計算.txt"* ]] || fail "$locale: the wide file name is not listed: [$(row 9)]"
  keys Escape
  wait_for 'EXIT=0'
  T capture-pane -p -J -t "$TMUX_SESSION" | grep -qF "CWD=[$DOS]" || fail "$locale: start directory not current"
done

e2e_finish "browser frame"
