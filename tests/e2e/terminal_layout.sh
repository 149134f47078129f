#!/usr/bin/env bash
# The terminal back end in tmux: NO_COLOR keeps the terminal's rows, a wide
# terminal shows the screen centred, Q and Esc quit the too-small notice,
# the keys come from /dev/tty when standard input is a pipe, and typed text
# whose code page byte is a control code does not act as that key.
source "$(dirname "$0")/e2e_lib.bash"

row_of() { local line; line=$(screen_of "$1" | sed -n "$2p"); printf '%s' "${line:$3:$4}"; }  # NAME ROW FROM LEN

# NO_COLOR at 80x40: monochrome, all 40 rows.
PANE_ROWS=40 start_pane mono40 env NO_COLOR=1 "$DEMO"
wait_for mono40 "Pop-up window" || fail "mono40: the demo screen did not appear"
[ "$(row_of mono40 40 0 3)" = "╚══" ] && pass "mono40: 40 rows used" ||
  fail "mono40: row 40 is '$(screen_of mono40 | sed -n 40p)'"
if colours_of mono40 | grep -qE '\[([34][0-7]|[34]8;5;[0-9]+)m'; then fail "mono40: colours sent"; else
  pass "mono40: no colours"
fi
t send-keys -t =mono40: Enter
wait_end mono40 || fail "mono40: the demo did not end"
expect_restored mono40 0

# 120 columns: 20 blank columns each side of the 80.
PANE_COLS=120 start_pane wide "$DEMO"
wait_for wide "Pop-up window" || fail "wide: the demo screen did not appear"
[ "$(row_of wide 1 0 20)" = "$(printf '%20s' '')" ] && [ "$(row_of wide 1 20 3)" = "╔══" ] &&
  [ "$(row_of wide 1 99 1)" = "╗" ] && pass "wide: the screen centred" ||
  fail "wide: row 1 is '$(screen_of wide | sed -n 1p)'"
t send-keys -t =wide: Enter
wait_end wide || fail "wide: the demo did not end"
expect_restored wide 0

# The too-small notice: Q quits with exit code 0, and so does Esc.
for key in q Escape; do
  name=small$key
  start_pane "$name" "$DEMO"
  wait_for "$name" "Pop-up window" || fail "$name: the demo screen did not appear"
  t resize-window -t "=$name:" -x 60 -y 20
  wait_for "$name" "press Q to quit" || fail "$name: no notice"
  t send-keys -t "=$name:" "$key"
  wait_end "$name" && pass "$name: $key quits the notice" || fail "$name: $key did not quit"
  expect_restored "$name" 0
done

# Standard input a pipe: keys from the terminal all the same.
start_pane piped bash -c "echo piped | '$DEMO'"
wait_for piped "Name: abc" || fail "piped: the demo screen did not appear"
t send-keys -t =piped: x y
wait_for piped "Name: xy" && pass "piped: keys read from /dev/tty" || fail "piped: no keys"
t send-keys -t =piped: Enter
wait_end piped || fail "piped: the demo did not end"
expect_restored piped 0
expect_screen piped "terminal_demo: typed xy" "piped: the transcript"

# Typed glyphs whose code page bytes are Esc, Enter and Backspace: dropped,
# the field goes on; the keys themselves still work.
start_pane glyphs "$DEMO"
wait_for glyphs "Name: abc" || fail "glyphs: the demo screen did not appear"
t send-keys -t =glyphs: a
t send-keys -t =glyphs: -l "←♪◘"
t send-keys -t =glyphs: b
wait_for glyphs "Name: ab" && pass "glyphs: the field still edits" ||
  fail "glyphs: $(screen_of glyphs | grep Name)"
t send-keys -t =glyphs: Enter
wait_end glyphs || fail "glyphs: the demo did not end"
expect_restored glyphs 0
expect_screen glyphs "terminal_demo: typed ab" "glyphs: neither Esc nor Enter nor Backspace"

finish
