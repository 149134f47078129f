# A document's screen in tmux: the terminal's 120 x 40, document cells whose
# characters (Cyrillic, Greek, CJK, Hangul, an emoji sequence, a combining
# mark, a wide character in the last two columns) and styles (bold, italic,
# underline, strikethrough, 256 and direct colours) arrive as they are; a
# control character in a glyph never reaches the terminal; a resize draws the
# screen again at the new size; LANG=C falls back to look-alikes.
source "$(dirname "$0")/e2e_lib.bash"

PANE_COLS=120 PANE_ROWS=40 start_pane doc env COLORTERM=truecolor "$DEMO" document
wait_for doc "Enter ends" || fail "the document screen did not appear"

expect_screen doc "Document screen 120 x 40" "the terminal's columns and rows"
expect_screen doc "Heading in bold" "ASCII"
expect_screen doc "Привет мир, Ελληνικά, cd ~/src" "Cyrillic, Greek and the tilde as themselves"
expect_screen doc "漢字 한국 👨‍👩‍👧 e$(printf '\u0301')!" "wide characters, an emoji sequence and a combining mark"
expect_screen doc "raw ?[2J is never sent" "a control character shows its look-alike"
last=$(screen_of doc | sed -n 9p)
[ "$last" = "$(printf '%118s端' '')" ] && pass "a wide character in the last two columns" ||
  fail "row 9: '$last'"
expect_screen doc "$(printf '%117sEND' '')" "the last column"
expect_colour doc $'\e[1m\e[39m\e[49mHeading' "bold in the terminal's own colours"
expect_colour doc $'\e[3m\e[39m\e[49mПривет' "italic"
expect_colour doc $'\e[9m\e[39m\e[49mstruck' "strikethrough"
expect_colour doc $'\e[4m\e[38;5;33m\e[49ma link' "underline in colour 33"
expect_colour doc $'\e[38;2;255;128;0m\e[49morange' "direct colour (COLORTERM=truecolor)"
expect_colour doc $'\e[38;5;208m\e[48;5;17mcolour' "256 colours"

t resize-window -t =doc: -x 100 -y 30
wait_for doc "Document screen 100 x 30" && pass "a resize draws the screen at the new size" ||
  fail "no redraw after the resize: $(screen_of doc | head -1)"
expect_screen doc "$(printf '%97sEND' '')" "the new last column"
t send-keys -t =doc: Enter
wait_end doc || fail "the document demo did not end"
expect_restored doc 0
expect_screen doc "terminal_demo: document done, 1 resizes" "one resize told to the program"

# Another locale: the look-alike bytes, the styles kept.
PANE_COLS=120 PANE_ROWS=40 start_pane latin env LANG=C LC_ALL=C "$DEMO" document
wait_for latin "Enter ends" || fail "LANG=C: the document screen did not appear"
expect_screen latin "?????? ???, ????????, cd ~/src" "LANG=C: look-alikes"
expect_colour latin $'\e[3m' "LANG=C: italic kept"
if screen_of latin | grep -q 'Привет'; then fail "LANG=C: UTF-8 sent"; else pass "LANG=C: no UTF-8"; fi
t send-keys -t =latin: Enter
wait_end latin || fail "LANG=C: the demo did not end"
expect_restored latin 0

finish
