#!/usr/bin/env bash
# quire -N in tmux: each line's number right-aligned in 7 columns and a
# blank before the text, in the bars' colours, a wrapped line's number on
# its first row only; a search hit marked past the column; the numbers kept
# when chopped lines scroll sideways; T writing no numbers; QUIRE=-N as a
# default option; -F writing a short document without numbers; a pipe whose
# count passes 9,999,999 lines widening the column; a manual page followed
# from MANPAGER='quire -N' man ls formatted for the text's columns.
PANE=numbers
source "$(dirname "$0")/e2e_lib.bash"

for i in $(seq 1 200); do echo "Row $i of the text"; done >"$WORK/rows.txt"
printf '%s\n' "$(printf 'long%.0s ' $(seq 1 30))end" >>"$WORK/rows.txt"

open() {  # ARGS...: the reader in the pane, with the environment before it
  tmux -L "$SOCKET" kill-session -t numbers 2>/dev/null || true
  tmux -L "$SOCKET" -f /dev/null new-session -d -s numbers -x 80 -y 25 \
    "TERM=xterm-256color; export TERM; $*; echo \"exit=\$?\"; sleep 60"
}

open "$BUILD/quire -N $WORK/rows.txt"
wait_row 2 '^      1 Row 1 of the text *$'
wait_row 24 '^     23 Row 23 of the text *$'
# The digits in the bars' black on grey, the blank after them and the text
# in the terminal's own colours.
# (Row 2 goes on in the title bar's colours, row 3 names them.)
row_e 3 | grep -q '^.\[38;5;16m.\[48;5;248m      2.\[39m.\[49m Row 2 of' ||
  fail "the number's cells are not in the bars' colours: $(row_e 3 | cat -v)"
# A search hit marked in its own cells, past the column.
keys /
keys -l 'of the'
keys Enter
wait_row 25 'match 1 of 200'
row_e 2 | grep -q '      1.\[39m.\[49m Row 1 .\[38;5;16m.\[48;5;37mof the' ||
  fail "the hit is not marked past the column: $(row_e 2 | cat -v)"
# The last line (153 positions) wraps after 72: its other rows have no number.
keys G
wait_row 22 '^    201 long long'
wait_row 23 '^        ng long long'
wait_row 24 '^         long end *$'
# Chopped, half a screen sideways: the text moves, the numbers stay.
keys M-s
wait_row 22 '^    201 long long .* lo$'
wait_row 23 '^ *$'
keys C-Right
wait_row 22 '^    201 ong long long'
wait_row 2 '^    181 *$'
# T writes the text, without numbers.
keys t
wait_row 25 '<W>hole'
keys w
wait_row 25 'Filename to send to:'
keys -l "$WORK/saved.txt"
keys Enter
for _ in $(seq 1 100); do
  [ "$(stat -c %s "$WORK/saved.txt" 2>/dev/null || echo 0)" -ge "$(stat -c %s "$WORK/rows.txt")" ] && break
  sleep 0.05
done
cmp -s "$WORK/rows.txt" "$WORK/saved.txt" || fail "T wrote other than the text: $(head -2 "$WORK/saved.txt")"
keys q
expect_exit 0

# The default options may ask for the numbers.
open "QUIRE=-N $BUILD/quire $WORK/rows.txt"
wait_row 2 '^      1 Row 1 of the text *$'
keys q
expect_exit 0

# -F writes a short document as it is, without numbers.
printf 'one\ntwo\n' >"$WORK/short.txt"
open "$BUILD/quire -N -F $WORK/short.txt"
expect_exit 0
[ "$(row 1)" = one ] && [ "$(row 2)" = two ] || fail "-N -F wrote other than the text: $(screen)"

# A pipe that passes 9,999,999 lines: the column widens to 8 digits.
open "seq 1 10000100 | $BUILD/quire -N"
wait_row 2 '^      1 1 *$'
for _ in $(seq 1 100); do
  keys G
  sleep 0.1
  row 24 | grep -q '^10000100 10000100 *$' && break
done
wait_row 24 '^10000100 10000100 *$'
wait_row 2 '^10000078 10000078 *$'
keys g
wait_row 2 '^       1 1 *$'
keys q
expect_exit 0

# A manual page followed from man ls's SEE ALSO is formatted for the text's
# 72 columns: its header line fills them and does not wrap.
if command -v man >/dev/null && man -w ls >/dev/null 2>&1 && man -w dircolors >/dev/null 2>&1; then
  open "MANPAGER='$BUILD/quire -N' man ls"
  wait_row 2 '^      1 LS(1)'
  keys End
  wait_row 25 ' 100% '
  for _ in $(seq 1 20); do
    screen_e | grep -q '48;5;248mdircolors' && break
    keys Tab
    sleep 0.1
  done
  screen_e | grep -q '48;5;248mdircolors' || fail "Tab never selected dircolors(1): $(screen)"
  keys Enter
  wait_row 2 '^      1 DIRCOLORS(1) .* DIRCOLORS(1)$'
  wait_row 3 '^      2 *$'
  keys BSpace
  wait_row 25 ' 100% '
  keys q
  expect_exit 0
else
  echo "skip: man or its pages of ls and dircolors are missing"
fi

echo "line_numbers: ok"
