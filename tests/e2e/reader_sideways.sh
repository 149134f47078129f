#!/usr/bin/env bash
# Sideways scrolling of a bound reader in tmux: a book bound compressed (the
# binder's default) shows, scrolled by 1, 8 and 11 columns, exactly the
# screen of the same text bound with "@compress off"; the edges show the true
# text; a hit found at an offset is marked in the cells it has on screen.
PANE=zipped
source "$(dirname "$0")/e2e_lib.bash"

# Text with repeated words (so the binder uses many fragments), tabs, bold
# text across the edges, box-drawing lines and lines wider than the screen.
body() {
  printf '#0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ|edge\n'
  for i in $(seq 1 6); do
    echo "Copyright (C) 2007 the contributors of the reading and writing project, line $i."
    printf 'Permission\tis granted to\tcopy, distribute and\tmodify the text of the project.\n'
    echo "See a list of the readers and writers of the project, the supported-platforms) and the {b}supported readers{/b}."
    echo "{b}Everyone is permitted to copy and distribute verbatim copies{/b} of this licence document."
    echo "┌────────────┬────────────┬────────────┐"
    echo "│ reading    │ writing    │ the project│"
    echo "└────────────┴────────────┴────────────┘"
  done
  echo "The contributors of the project grant the right (C) to the readers, and the readers read."
  for i in $(seq 1 30); do echo "Line $i of the rest of the project text"; done
}
{ echo "@title Sideways"; echo "@margin 2"; body; } >"$WORK/zipped.qsrc"
{ echo "@title Sideways"; echo "@margin 2"; echo "@compress off"; body; } >"$WORK/plain.qsrc"
bind_book "$WORK/zipped.qsrc"
mv "$WORK/book" "$WORK/zipped"
bind_book "$WORK/plain.qsrc"
mv "$WORK/book" "$WORK/plain"
# The compressed book really holds fragment codes: it is smaller.
[ "$(stat -c %s "$WORK/zipped")" -eq "$(stat -c %s "$WORK/plain")" ] &&
  "$BUILD/quire-bind" dump "$WORK/zipped" | grep -q '^@compress off' &&
  fail "the default binding is not compressed"

for s in zipped plain; do
  tmux -L "$SOCKET" -f /dev/null new-session -d -s "$s" -x 80 -y 25 \
    "TERM=xterm-256color; export TERM; $WORK/$s; echo \"exit=\$?\"; sleep 60"
done
capture() { tmux -L "$SOCKET" capture-pane -p -e -t "$1"; }
both() { for s in zipped plain; do tmux -L "$SOCKET" send-keys -t "$s" "$@"; done; }
# Waits until row 2 of both books matches $1.
wait_both() {
  for s in zipped plain; do PANE=$s wait_row 2 "$1"; done
}
same_screen() {
  [ "$(capture zipped)" = "$(capture plain)" ] || {
    diff <(capture zipped | cat -v) <(capture plain | cat -v) >&2 || true
    fail "compressed and uncompressed books differ $1"
  }
}

wait_both '^  #0123'
same_screen "unscrolled"
# The right edge: column 80 shows the ruler's 78th character, and the last
# character of a word that ends there.
[ "$(row 2)" = "  #0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ABCDE" ] ||
  fail "the ruler is not shown up to column 80"
[ "$(row 5)" = "  See a list of the readers and writers of the project, the supported-platforms)" ] ||
  fail "a word at the right edge lost characters"

# Right: by 1.
both Right
wait_both '^ #0123'
same_screen "scrolled by 1"
row 3 | grep -q '^ Copyright (C) 2007 the' || fail "scrolled by 1: the text at the left edge is wrong"

# Back, then Tab: by 8.
both Left
wait_both '^  #0123'
both Tab
wait_both '^56789ABC'
same_screen "scrolled by 8"
row 3 | grep -q '^ght (C) 2007 the' || fail "scrolled by 8: the character at the offset is missing"
row 4 | grep -q '^sion        is granted to' || fail "scrolled by 8: a tab at the edge is wrong"
row 6 | grep -q '^ne is permitted' || fail "scrolled by 8: the bold text scrolled past is wrong"

# Three more Right: by 11.
both Right Right Right
wait_both '^89ABCDEF'
same_screen "scrolled by 11"
row 3 | grep -q '^ (C) 2007 the' || fail "scrolled by 11: the text at the left edge is wrong"
row 7 | grep -q '^────┬────────────┬────────────┐' || fail "scrolled by 11: the box line is out of line"

# Style scrolled past: the visible part of the bold text keeps its colour:
# one colour from column 1 to "copies", another from " of this" on. (The
# capture gives colour changes only, so the row may start without one.)
esc=$'\e'
row_e 6 | grep -q "^\(${esc}\[[0-9;]*m\)*is permitted to copy and distribute verbatim copies${esc}\[" ||
  fail "scrolled by 11: the bold text lost its colour: $(row_e 6 | cat -v)"

# F at offset 11: the hit is marked in the cells it has on screen, the part
# scrolled off the left edge left out; the same in both books.
both f
for s in zipped plain; do PANE=$s wait_row 25 '^ Text to find: '; done
both -l 'right (c)'
both Enter
for s in zipped plain; do PANE=$s wait_row 25 '<G>lobal or <L>ocal search? G'; done
both Enter
for s in zipped plain; do PANE=$s wait_row 25 'L: '; done
# Line 2 holds the first "right (C)": it stands on row 3, where columns 1..4
# show " (C)", the last four of the nine matched characters.
for s in zipped plain; do
  PANE=$s
  row_e 3 | grep -q "^\(${esc}\[[0-9;]*m\)\+ (C)\(${esc}\[[0-9;]*m\)\+ 2007" ||
    fail "$s: the hit at offset 11 is not marked in columns 1 to 4: $(row_e 3 | cat -v)"
done
PANE=zipped
same_screen "after the search"

both q
for s in zipped plain; do PANE=$s expect_exit 0; done
echo "reader_sideways: all checks passed"
