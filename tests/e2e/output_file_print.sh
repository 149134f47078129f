#!/usr/bin/env bash
# A bound reader in tmux: T writes the current screen to a text file and P
# prints the current section to a printer channel that is a file; both are
# compared byte for byte with what they must hold.
PANE=out
source "$(dirname "$0")/e2e_lib.bash"

# Two sections: lines 1..30 and 31..40, behind a margin of 2, with a bold
# word, a hidden mark, a tab and a framed box.
{
  echo "@title Output test"
  echo "@output both"
  echo "@margin 2"
  echo "@section"
  echo "A {b}bold{/b} word and a hidden{~} mark"
  printf '\ttabbed line\n'
  echo "┌──┐"
  echo "│ab│"
  echo "└──┘"
  for i in $(seq 6 30); do echo "Line $i of section one"; done
  echo "@section"
  for i in $(seq 31 40); do echo "Line $i of section two"; done
} >"$WORK/out.qsrc"
bind_book "$WORK/out.qsrc"

: >"$WORK/printer.out"
tmux -L "$SOCKET" -f /dev/null new-session -d -s out -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; QUIRE_PRINTER=$WORK/printer.out $WORK/book; echo \"exit=\$?\"; sleep 60"

# Waits until file $1 has $2 bytes.
wait_size() {
  for _ in $(seq 1 100); do
    [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ] && return 0
    sleep 0.05
  done
  fail "$1 never reached $2 bytes"
}
crlf() { local i; for ((i = 0; i < $1; i++)); do printf '\r\n'; done; }

wait_row 2 '^  A bold word'

# T: the screen (lines 1..23) to a file.
printf '\r\n\r\n' >"$WORK/want.txt"
{
  printf '  A <bold> word and a hidden mark\r\n'
  printf '          tabbed line\r\n'
  printf '  \xda\xc4\xc4\xbf\r\n  \xb3ab\xb3\r\n  \xc0\xc4\xc4\xd9\r\n'
  for i in $(seq 6 23); do printf '  Line %d of section one\r\n' "$i"; done
} >>"$WORK/want.txt"
keys t
wait_row 25 '<W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S'
keys c
wait_row 25 '^ Filename to send to: '
keys -l "$WORK/screen.txt"
keys Enter
wait_row 25 'L:   23  58%'
wait_size "$WORK/screen.txt" "$(stat -c %s "$WORK/want.txt")"
cmp "$WORK/want.txt" "$WORK/screen.txt" || fail "the file differs from the screen's lines"

# P: HP laser, the section (lines 1..30), the default length 66, no pause.
{
  printf '\033&l66P'
  printf '%73s.\r\n' 1
  crlf 5
  printf '  A \033(s5Bbold\033(s0B word and a hidden mark\r\n'
  printf '          tabbed line\r\n'
  printf '   -- \r\n  |ab|\r\n   -- \r\n'
  for i in $(seq 6 30); do printf '  Line %d of section one\r\n' "$i"; done
  crlf 30
} >"$WORK/want.prn"
keys p
wait_row 25 '<H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E'
keys h
wait_row 25 '<W>hole manuscript'
keys s
wait_row 25 '^ Printing page length: 66'
keys Enter
wait_row 25 'Pause after each page ? (Y/N) Y'
keys n
wait_size "$WORK/printer.out" "$(stat -c %s "$WORK/want.prn")"
wait_row 25 'L:   23  58%'
cmp "$WORK/want.prn" "$WORK/printer.out" || fail "the printer received other bytes"

keys q
expect_exit 0
echo "output_file_print: all checks passed"
