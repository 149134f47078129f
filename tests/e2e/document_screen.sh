#!/usr/bin/env bash
# Documents in their own characters in tmux: a Cyrillic Markdown file read
# with its styles in the terminal's own colours, a line of wide characters
# scrolled sideways, the same document in LANG=C with code page look-alikes,
# and the built-in guide as it always was beside them.
PANE=doc
source "$(dirname "$0")/e2e_lib.bash"

cat >"$WORK/привет.md" <<'EOF'
# Привет мир

Это **жирный** текст и `cd ~/src && make`.

## Второй раздел

Ελληνικά, 한국어, 日本語.
EOF
python3 -c "print('a' + '語' * 50)" >"$WORK/wide.txt"

# A Cyrillic Markdown file: its characters, its title and the tilde arrive;
# bold is bold in the terminal's own colours.
tmux -L "$SOCKET" -f /dev/null new-session -d -s doc -x 100 -y 30 \
  "TERM=xterm-256color; export TERM; $BUILD/quire '$WORK/привет.md'; echo \"exit=\$?\"; sleep 60"
wait_row 2 '^  Привет мир *$'
wait_row 1 '^ Привет мир .*§-Привет мир .*<I>nfo, <M>enu$'
wait_row 5 '^  Это жирный текст и cd ~/src && make\. *$'
wait_row 10 '^  Ελληνικά, 한국어, 日本語\. *$'
row_e 5 | grep -q $'\e\\[1mжирный' || fail "the bold word is not bold: $(row_e 5 | cat -v)"
row_e 5 | grep -q $'\e\\[38;5;[0-9]*mcd ~/src' || fail "the code has no colour of its own"
row_e 2 | grep -q $'\e\\[1mПривет' || fail "the heading is not bold"
# The key bar is as wide as the screen and counts the document's own lines:
# its 7 source lines (the rows under the headings count none).
wait_row 30 '^ L:    7 100% '
# The menu's entries are the document's sections, in their characters.
keys M
wait_row 29 'Use arrow keys or type letters:'
screen | grep -q 'Второй раздел' || fail "the menu lacks the second section"
keys End Enter
wait_row 2 '^  Второй раздел *$'
wait_row 1 '§-Второй раздел'
keys q
expect_exit 0

# A line of wide characters scrolled sideways: a character cut by the left
# edge shows as a blank, one column on it is whole again, and the line's
# end can be reached.
tmux -L "$SOCKET" kill-session -t doc
tmux -L "$SOCKET" -f /dev/null new-session -d -s doc -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; $BUILD/quire '$WORK/wide.txt'; echo \"exit=\$?\"; sleep 60"
wait_row 2 '^a語語語'
keys Right
wait_row 2 '^語語語'
keys Right
wait_row 2 '^ 語語語'
for _ in $(seq 1 4); do keys Tab; done
wait_row 2 '^ *語*語$'
shown=$(row 2 | tr -d ' ')
[ "${#shown}" = 40 ] || fail "the line's end shows $shown"
keys q
expect_exit 0

# LANG=C: the same document in code page look-alikes; the tilde stays.
tmux -L "$SOCKET" kill-session -t doc
tmux -L "$SOCKET" -f /dev/null new-session -d -s doc -x 100 -y 30 \
  "TERM=xterm-256color LANG=C LC_ALL=C; export TERM LANG LC_ALL; $BUILD/quire '$WORK/привет.md'; echo \"exit=\$?\"; sleep 60"
wait_row 5 '^  ??? ?????? ????? ? cd ~/src && make\. *$'
wait_row 10 '^  ????????, ? ? ? , ? ? ? \. *$'
keys q
expect_exit 0

# The built-in guide keeps its 80 columns and its code page 437 frames on a
# wider screen.
tmux -L "$SOCKET" kill-session -t doc
tmux -L "$SOCKET" -f /dev/null new-session -d -s doc -x 100 -y 30 \
  "TERM=xterm-256color; export TERM; $BUILD/quire; echo \"exit=\$?\"; sleep 60"
# Its menu of 80 columns stands centred, the frame in box-drawing glyphs.
wait_row 1 "^          ┌─*Quire - the reader's guide─*┐$"
frame=$(row 30)
[ "${#frame}" = 90 ] || fail "the guide's frame is not 80 columns from column 11: $frame"
keys Enter
wait_row 30 '^           L:'
keys q
expect_exit 0

echo "document_screen: ok"
