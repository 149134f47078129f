#!/usr/bin/env bash
# A bound reader in tmux against printer channels and T names that used to
# hang or kill it: a FIFO nobody reads (the first screen still comes, P says
# not ready until a reader appears), a FIFO whose reader goes away (a failed
# write, not SIGPIPE), T onto a FIFO (refused at once) and a spooler that
# does not read (Esc cancels, Q ends at once).
PANE=pf
source "$(dirname "$0")/e2e_lib.bash"

{
  echo "@title Printer faults"
  echo "@output both"
  echo "@section"
  for i in $(seq 1 3000); do echo "Line $i, long enough to fill a pipe that nobody reads"; done
} >"$WORK/pf.qsrc"
bind_book "$WORK/pf.qsrc"

start() {
  tmux -L "$SOCKET" kill-session -t "$PANE" 2>/dev/null || true
  tmux -L "$SOCKET" -f /dev/null new-session -d -s "$PANE" -x 80 -y 25 \
    "TERM=xterm-256color; export TERM; QUIRE_PRINTER='$1' $WORK/book; echo \"exit=\$?\"; sleep 60"
}
alternate_on() { tmux -L "$SOCKET" display-message -p -t "$PANE" '#{alternate_on}'; }
print_screen() {
  keys p
  wait_row 25 '<H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E'
  keys e
  wait_row 25 '<W>hole manuscript'
  keys "$1"
  wait_row 25 '^ Printing page length: 66'
  keys Enter
  wait_row 25 'Pause after each page ? (Y/N) Y'
  keys n
}

# A FIFO that nobody reads: the first screen comes, P is not ready.
mkfifo "$WORK/lpt"
start "$WORK/lpt"
wait_row 2 '^Line 1, long enough'
keys p
wait_row 25 'Printer not ready.  Press Esc.'
keys Escape
wait_row 25 ' L: '

# With a reader, P prints to it.
cat "$WORK/lpt" >"$WORK/got" &
cat_pid=$!
sleep 0.2
print_screen c
for _ in $(seq 1 100); do grep -q 'Line 23, long' "$WORK/got" && break; sleep 0.05; done
grep -q 'Line 23, long' "$WORK/got" || fail "the FIFO's reader got no lines"
wait_row 25 ' L: '

# The reader goes away: the next print fails as "Printer not ready".
kill "$cat_pid"
wait "$cat_pid" 2>/dev/null || true
print_screen c
wait_row 25 'Printer not ready.  Press Esc.'
keys Escape
wait_row 25 ' L: '

# T onto a FIFO: refused at once, no overwrite question.
keys t
wait_row 25 '<W>hole manuscript'
keys c
wait_row 25 '^ Filename to send to: '
keys -l "$WORK/lpt"
keys Enter
wait_row 25 "Cannot create $WORK/lpt.  Press Esc."
keys Escape
wait_row 25 ' L: '
keys q
expect_exit 0
[ "$(alternate_on)" = 0 ] || fail "the terminal was left on the alternate screen"

# A spooler that never reads: Esc cancels the printing, Q ends at once.
start '|sleep 100'
wait_row 2 '^Line 1, long enough'
print_screen w
wait_row 25 'PRINTING (press Esc to cancel)'
sleep 0.3  # the pipe is full by now: the write is waiting
keys Escape
wait_row 25 ' L: '
keys Down
wait_row 2 '^Line 2, long enough'  # the reader reads keys again
started=$(date +%s%N)
keys q
expect_exit 0
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
[ "$elapsed_ms" -lt 3000 ] || fail "Q took $elapsed_ms ms with a busy spooler"
[ "$(alternate_on)" = 0 ] || fail "the terminal was left on the alternate screen"
echo "printer_faults: all checks passed"
