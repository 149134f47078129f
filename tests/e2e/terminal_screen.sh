# The terminal back end in tmux: the demo screen's glyphs and colours, typing
# into the input field, Enter ending with exit code 0 and the transcript on
# the normal screen.
source "$(dirname "$0")/e2e_lib.bash"

start_pane screen "$DEMO"
wait_for screen "Pop-up window" || fail "the demo screen did not appear"

expect_screen screen "╔══════" "double frame top"
expect_screen screen "╚══════" "double frame bottom"
expect_screen screen "Glyphs: § section ↑ up ↓ down ┌─┐ │ └─┘ ░▒▓" "code page 437 glyphs"
expect_screen screen "Raw escape: ←[2J stays text" "a cell byte 27 is drawn, not sent"
expect_screen screen "┌────" "pop-up frame"
expect_screen screen "► press Enter ◄" "pop-up text"
expect_screen screen "Name: abc" "input field with its default"
rows=$(screen_of screen | wc -l)
[ "$rows" -eq 25 ] && pass "25 rows" || fail "$rows rows shown"
# Colours through the 256-colour indices: black on light red (bright
# background), white on blue, white on green, yellow title.
expect_colour screen "38;5;16" "black foreground"
expect_colour screen "48;5;203" "light red background (bright background on)"
expect_colour screen "48;5;19" "blue background"
expect_colour screen "48;5;34" "green background"
expect_colour screen "38;5;227" "yellow foreground"

# The first typed character replaces the default; Backspace and Left edit.
t send-keys -t =screen: x y z BSpace q
wait_for screen "Name: xyq" && pass "typing replaces the default" || fail "typing: $(screen_of screen | grep Name)"
t send-keys -t =screen: Up
wait_for screen "Key: ext  72" && pass "Up ends the field with 72" || fail "Up did not end the field"
# Something else writes over the terminal; Ctrl+L paints it whole again.
printf '\033[2J\033[HGARBAGE' >"$(pane_flag screen pane_tty)"
wait_for screen "GARBAGE" || fail "could not write over the pane"
t send-keys -t =screen: C-l
if wait_for screen "Pop-up window" && ! screen_of screen | grep -q GARBAGE; then
  pass "Ctrl+L repaints the whole screen"
else
  fail "Ctrl+L did not repaint"
fi
t send-keys -t =screen: Enter
wait_end screen || fail "the demo did not end on Enter"
expect_restored screen 0
expect_screen screen "terminal_demo: typed xyq" "the transcript on the normal screen"

# A terminal smaller than 80x25 shows a notice; growing it shows the screen.
start_pane small "$DEMO"
wait_for small "Pop-up window" || fail "small: the demo screen did not appear"
t resize-window -t =small: -x 60 -y 20
wait_for small "needs a terminal of at least 80 x 25" && pass "small terminal notice" ||
  fail "no notice in a 60x20 terminal"
expect_screen small "This one is 60 x 20." "the notice tells the size"
t resize-window -t =small: -x 80 -y 25
wait_for small "Pop-up window" && pass "the screen comes back when big enough" ||
  fail "the screen did not come back after growing"
t send-keys -t =small: Enter
wait_end small || fail "small: the demo did not end"
expect_restored small 0

# A taller terminal gives more rows, up to 50 in the middle of a taller one;
# on a wider one the 80 columns stand in the middle (10 blank columns each side of 100).
PANE_COLS=100 PANE_ROWS=40 start_pane tall "$DEMO"
wait_for tall "Pop-up window" || fail "tall: the demo screen did not appear"
row_of() { local line; line=$(screen_of "$1" | sed -n "$2p"); printf '%s' "${line:$3:$4}"; }  # NAME ROW FROM LEN
[ "$(row_of tall 40 10 3)" = "╚══" ] && pass "tall: 40 rows used" ||
  fail "tall: row 40 is '$(screen_of tall | sed -n 40p)'"
[ "$(row_of tall 1 0 10)" = "          " ] && [ "$(row_of tall 1 89 2)" = "╗" ] &&
  pass "tall: 80 columns in the middle" ||
  fail "tall: row 1 is '$(screen_of tall | sed -n 1p)'"
t send-keys -t =tall: Enter
wait_end tall || fail "tall: the demo did not end"
PANE_COLS=80 PANE_ROWS=60 start_pane huge "$DEMO"
wait_for huge "Pop-up window" || fail "huge: the demo screen did not appear"
# 50 rows in the middle of 60: 5 blank rows above, the frame's bottom on row 55.
[ "$(row_of huge 55 0 3)" = "╚══" ] && [ -z "$(screen_of huge | sed -n 1,5p | tr -d ' \n')" ] &&
  pass "huge: held to 50 rows, centred" ||
  fail "huge: row 55 is '$(screen_of huge | sed -n 55p)'"
t send-keys -t =huge: Enter
wait_end huge || fail "huge: the demo did not end"

# NO_COLOR: a monochrome adapter; attributes show as bright and reverse,
# no colour at all.
start_pane mono env NO_COLOR=1 "$DEMO"
wait_for mono "Pop-up window" || fail "mono: the demo screen did not appear"
expect_screen mono "Name: abc" "mono: the screen"
if colours_of mono | grep -qE '\[([34][0-7]|[34]8;5;[0-9]+)m'; then fail "mono: colours sent"; else
  pass "mono: no colours"
fi
colours_of mono | grep -E 'Name: .{0,12}\[(0;)?7m' >/dev/null && pass "mono: the field (70h) in reverse" ||
  fail "mono: the field is not in reverse"
expect_colour mono "[1m" "mono: bright text"
t send-keys -t =mono: Enter
wait_end mono || fail "mono: the demo did not end"
expect_restored mono 0

finish
