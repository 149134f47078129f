#!/usr/bin/env bash
# The terminal as it is: the guide at 80x24, a document at 80x24 and 60x20,
# Markdown laid out for 60, 100 and 200 columns, a manual page formatted for
# 120 columns shown whole at 120, plain lines wrapped and chopped (Alt+S), a
# resize from 80x25 to 120x40 and back keeping the top line, a resize below
# the smallest size and back, and the guide and a bound book still centred
# and exact on a wider and taller terminal.
source "$(dirname "$0")/e2e_lib.bash"
QUIRE="$BUILD/quire"

row_of() { screen_of "$1" | sed -n "$2p"; }  # NAME ROW

# The guide at 80x24: its menu, then the text with the key bar on row 24.
PANE_ROWS=24 start_pane guide24 "$QUIRE"
wait_for guide24 "Use arrow keys or type letters" && pass "guide24: the menu at 80x24" ||
  fail "guide24: no menu at 80x24: $(screen_of guide24 | head -3)"
t send-keys -t =guide24: Enter
sleep 0.3
row_of guide24 24 | grep -q ' L: .*<Q>uit' && pass "guide24: the key bar on row 24" ||
  fail "guide24: row 24 is '$(row_of guide24 24)'"
signal_demo guide24 TERM
wait_end guide24 || fail "guide24: the reader did not end"

# Plain text with long lines: wrapped at 60x20 and 80x24, chopped with Alt+S.
for i in $(seq 1 40); do
  printf 'line %d %s\n' "$i" "$(printf 'abcdefghij%.0s' $(seq 1 "$i"))"
done >"$WORK/long.txt"
for size in 60x20 80x24; do
  name=plain$size
  PANE_COLS=${size%x*} PANE_ROWS=${size#*x} start_pane "$name" "$QUIRE" "$WORK/long.txt"
  wait_for "$name" "line 1 abcdefghij" || fail "$name: the document did not open"
  # Line 6 is 67 characters: at 60 columns its last 7 wrap onto the next row.
  if [ "$size" = 60x20 ]; then
    [ "$(row_of "$name" 8 | sed 's/ *$//')" = "defghij" ] && pass "$name: wrapped at the edge" ||
      fail "$name: row 8 is '$(row_of "$name" 8)'"
    t send-keys -t "=$name:" M-s
    sleep 0.3
    [ "$(row_of "$name" 8 | cut -c1-6)" = "line 7" ] && pass "$name: Alt+S chops" ||
      fail "$name: chopped row 8 is '$(row_of "$name" 8)'"
  else
    row_of "$name" 24 | grep -q '^ L: ' && pass "$name: the key bar on row 24" ||
      fail "$name: row 24 is '$(row_of "$name" 24)'"
  fi
  signal_demo "$name" TERM
  wait_end "$name" || fail "$name: the reader did not end"
done
# -S starts chopped.
PANE_COLS=60 PANE_ROWS=20 start_pane chopped "$QUIRE" -S "$WORK/long.txt"
wait_for chopped "line 1 abcdefghij" || fail "chopped: the document did not open"
[ "$(row_of chopped 8 | cut -c1-6)" = "line 7" ] && pass "chopped: -S chops" ||
  fail "chopped: row 8 is '$(row_of chopped 8)'"
signal_demo chopped TERM
wait_end chopped || fail "chopped: the reader did not end"

# Markdown: one paragraph of many words, laid out for the screen up to 100
# columns of text behind the margin of 2.
{
  echo "# Widths"
  echo
  for i in $(seq 1 200); do printf 'word%03d ' "$i"; done
  echo
} >"$WORK/wide.md"
for cols in 60 100 200; do
  name=md$cols
  PANE_COLS=$cols PANE_ROWS=25 start_pane "$name" "$QUIRE" "$WORK/wide.md"
  wait_for "$name" "word001" || fail "$name: the document did not open"
  longest=$(screen_of "$name" | sed -n '2,24p' | sed 's/ *$//' | awk '{ if (length > m) m = length } END { print m }')
  want=$((cols - 2 < 100 ? cols - 2 : 100))
  [ "$longest" -le $((want + 2)) ] && [ "$longest" -gt $((want - 8)) ] &&
    pass "$name: laid out for $want columns" || fail "$name: longest row $longest, want about $want"
  signal_demo "$name" TERM
  wait_end "$name" || fail "$name: the reader did not end"
done

# A manual page formatted for 120 columns, whole at 120: no row is cut or
# wrapped, so the rows are man's lines.
if command -v man >/dev/null && man -w ls >/dev/null 2>&1; then
  MANWIDTH=120 man ls 2>/dev/null | col -bx >"$WORK/ls.txt"
  PANE_COLS=120 PANE_ROWS=40 start_pane man120 bash -c "MANWIDTH=120 man ls 2>/dev/null | '$QUIRE'"
  wait_for man120 "NAME" || fail "man120: the page did not open"
  shown=$(screen_of man120 | sed -n '2,39p' | sed 's/ *$//')
  expected=$(sed -n '1,38p' "$WORK/ls.txt" | sed 's/ *$//')
  [ "$shown" = "$expected" ] && pass "man120: formatted for 120, shown whole" ||
    fail "man120: the rows differ from man's lines: $(diff <(echo "$shown") <(echo "$expected") | head -5)"
  signal_demo man120 TERM
  wait_end man120 || fail "man120: the reader did not end"
else
  echo "skip: man120: no manual page of ls on this machine"
fi

# A resize from 80x25 to 120x40 and back: the top line stays.
start_pane resize "$QUIRE" "$WORK/long.txt"
wait_for resize "line 1 abcdefghij" || fail "resize: the document did not open"
t send-keys -t =resize: PgDn PgDn
sleep 0.3
top=$(row_of resize 2 | cut -c1-8)
t resize-window -t =resize: -x 120 -y 40
sleep 0.4
[ "$(row_of resize 2 | cut -c1-8)" = "$top" ] && pass "resize: the top line kept at 120x40" ||
  fail "resize: row 2 is '$(row_of resize 2)', was '$top'"
row_of resize 40 | grep -q '^ L: ' && pass "resize: the key bar on row 40" ||
  fail "resize: row 40 is '$(row_of resize 40)'"
t resize-window -t =resize: -x 80 -y 25
sleep 0.4
[ "$(row_of resize 2 | cut -c1-8)" = "$top" ] && pass "resize: the top line kept back at 80x25" ||
  fail "resize: row 2 is '$(row_of resize 2)' back at 80x25, was '$top'"
# Below the smallest size: the notice; back: reading goes on where it was.
t resize-window -t =resize: -x 30 -y 8
wait_for resize "This one is 30 x 8." && pass "resize: the notice below 40x10" ||
  fail "resize: no notice at 30x8"
t resize-window -t =resize: -x 80 -y 25
sleep 0.4
[ "$(row_of resize 2 | cut -c1-8)" = "$top" ] && pass "resize: reading resumes where it was" ||
  fail "resize: row 2 is '$(row_of resize 2)' after the notice, was '$top'"
signal_demo resize TERM
wait_end resize || fail "resize: the reader did not end"

# The guide centred on a wider and taller terminal: 80 columns in the
# middle of 120, 50 rows in the middle of 60.
PANE_COLS=120 PANE_ROWS=60 start_pane centred "$QUIRE"
wait_for centred "Use arrow keys or type letters" || fail "centred: no menu"
line=$(row_of centred 6)
[ "${line:20:1}" = "┌" ] && [ -z "$(screen_of centred | sed -n 1,5p | tr -d ' \n')" ] &&
  pass "centred: the guide's frame at column 21, row 6" || fail "centred: row 6 is '$line'"
signal_demo centred TERM
wait_end centred || fail "centred: the reader did not end"

# A book bound in the described image shows cell for cell the same at 80x25
# and in the middle of 120x25: columns 21..100 there.
{
  echo "@title Size book"
  for i in $(seq 1 60); do echo "Line $i of the book, in its described image."; done
} >"$WORK/size.qsrc"
bind_book "$WORK/size.qsrc"
start_pane book80 "$WORK/book"
wait_for book80 "Line 1 of the book" || fail "book80: the book did not open"
PANE_COLS=120 start_pane book120 "$WORK/book"
wait_for book120 "Line 1 of the book" || fail "book120: the book did not open"
small=$(screen_of book80)
big=$(screen_of book120 | while IFS= read -r line; do printf '%s\n' "${line:20:80}"; done |
  sed 's/ *$//')
small=$(sed 's/ *$//' <<<"$small")
[ "$small" = "$big" ] && pass "book: the same screen at 80x25 and centred in 120x25" ||
  fail "book: the screens differ: $(diff <(echo "$small") <(echo "$big") | head -6)"
for name in book80 book120; do
  signal_demo "$name" TERM
  wait_end "$name" || fail "$name: the reader did not end"
done

finish
