#!/usr/bin/env bash
# A bound reader with sections in tmux: the section menu as the first
# screen, a section picked by typing, the menu again with M, and the info
# window opened and closed with the screen put back.
PANE=menu
source "$(dirname "$0")/e2e_lib.bash"

{
  echo "@title Menu test"
  echo "@heading The Menu Test"
  echo "@info First info line"
  echo "@info Second"
  echo "@section Appendix"
  for i in $(seq 1 30); do echo "Appendix line $i"; done
  echo "@section Chapter One"
  for i in $(seq 1 30); do echo "Chapter one line $i"; done
  echo "@section Chapter Two"
  for i in $(seq 1 30); do echo "Chapter two line $i"; done
} >"$WORK/menu.qsrc"
bind_book "$WORK/menu.qsrc"

tmux -L "$SOCKET" -f /dev/null new-session -d -s menu -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; $WORK/book; echo \"exit=\$?\"; sleep 60"


# Three titles of width 11 in one column from column 36, rows 12 to 14.
wait_row 1 'The Menu Test'
wait_row 1 '^┌'
wait_row 12 '^│ \{34\}Appendix'
wait_row 13 '^│ \{34\}Chapter One'
wait_row 14 '^│ \{34\}Chapter Two'
wait_row 24 '^│ \{16\}Use arrow keys or type letters:'
wait_row 25 '^└──'

# Typing picks the best match; Enter opens the section.
keys -l 'chapter t'
wait_row 24 'Use arrow keys or type letters: chapter t'
keys Enter
wait_row 2 '^Chapter two line 1 *$'
wait_row 1 '^Menu test.*§-Chapter Two.*<I>nfo, <M>enu *$'

# M opens the menu again; Esc leaves the view where it was.
keys m
wait_row 12 'Appendix'
keys Escape
wait_row 2 '^Chapter two line 1 *$'

# The info window: framed at columns 9 to 71, rows 6 to 20, lines centred.
before=$(screen)
keys i
wait_row 6 '^Chapter ┌─'
wait_row 8 'First info line'
row 8 | grep -q '^Chapter │ *First info line *│ *$' || fail "info line 1 layout"
row 9 | grep -q '│ *Second *│' || fail "info line 2"
wait_row 20 '└─*┘'
keys Escape
for _ in $(seq 1 100); do
  [ "$(screen)" = "$before" ] && break
  sleep 0.05
done
[ "$(screen)" = "$before" ] || fail "the screen under the info window did not come back"

keys q
wait_row 1 '^exit=0'
echo "PASS reader_menu"
