#!/usr/bin/env bash
# A bound reader in tmux: the first screen, paging, scrolling sideways,
# cycling a colour scheme, quitting, and the terminal put back afterwards.
PANE=view
source "$(dirname "$0")/e2e_lib.bash"

# A manuscript of 60 numbered lines, line 1 wider than the screen.
{
  echo "@title View test"
  echo "@output both"
  echo "@compress off"  # plain bytes, so line 1 fills the row to column 80
  printf 'Line 1 %s|end\n' "$(printf 'x%.0s' $(seq 1 80))"
  for i in $(seq 2 60); do echo "Line $i of the view test"; done
} >"$WORK/view.qsrc"
bind_book "$WORK/view.qsrc"

tmux -L "$SOCKET" -f /dev/null new-session -d -s view -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; printf 'shell before\n'; $WORK/book; echo \"exit=\$?\"; sleep 60"


# The first screen: title bar, text from line 1, key bar.
wait_row 1 '^View test'
wait_row 2 '^Line 1 xxxx'
wait_row 24 '^Line 23 of the view test'
wait_row 25 'L:   23  38% ↑/↓, PgUp/Dn,Hm,End, <F>ind, <R>epeat, <P>rint, <T>o file, <Q>uit'
row 1 | grep -q '<I>nfo *$' || fail "title bar tail"
[ "$(row 2)" = "Line 1 $(printf 'x%.0s' $(seq 1 73))" ] || fail "line 1 is not cut at column 80"

# Page down: line 23 moves to the first pane row.
keys PgDn
wait_row 2 '^Line 23 of the view test'
wait_row 25 'L:   45  75%'

# Home, then sideways: the column at the offset shows as a blank.
keys Home
wait_row 2 '^Line 1 x'
keys Right Right
wait_row 3 '^ne 2 of the view test'
keys BTab
wait_row 3 '^Line 2 of the view test'

# Colours: scheme 0 draws the bars black on light grey, text light grey on
# black; Alt+C moves to scheme 1, whose bars are black on dark grey.
before=$(row_e 1)
text_before=$(row_e 4)
echo "$before" | grep -q $'\e\[' || fail "the title bar carries no colour"
keys M-c
for _ in $(seq 1 100); do
  [ "$(row_e 1)" != "$before" ] && break
  sleep 0.05
done
after=$(row_e 1)
[ "$after" != "$before" ] || fail "Alt+C did not change the bar colours"
[ "$(row_e 4)" = "$text_before" ] || fail "scheme 1 keeps the text colours of scheme 0"
row 1 | grep -q '^View test' || fail "title bar lost after Alt+C"
# Eighteen more cycle back to scheme 0.
for _ in $(seq 1 18); do keys M-c; done
for _ in $(seq 1 100); do
  [ "$(row_e 1)" = "$before" ] && break
  sleep 0.05
done
[ "$(row_e 1)" = "$before" ] || fail "nineteen Alt+C did not return to the starting colours"

# The quit question, answered no, then yes.
keys Escape
wait_row 25 '^  Quit? (Y/N) Y'
keys n
wait_row 25 'L:   23'
keys q
wait_row 2 '^exit=0'
row 1 | grep -q '^shell before' || fail "the normal screen did not come back"
screen | grep -q 'Line 5 of the view test' && fail "the reader's screen stayed on the terminal"
[ "$(tmux -L "$SOCKET" display -p -t view '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
[ "$(tmux -L "$SOCKET" display -p -t view '#{alternate_on}')" = 0 ] || fail "alternate screen left on"

echo "PASS reader_view"
