#!/usr/bin/env bash
# Documents opened later (:n, a link followed) on a terminal: a long Markdown
# document shows its first part while its whole is read beside the reader,
# End reaches its real end; a compressed plain text shows its first screen
# and the rest comes while it is read (End reaches its last line); a link to
# a heading past a document's first part opens at the heading.
PANE=later
source "$(dirname "$0")/e2e_lib.bash"

printf '# First\n\nSee [the last section](long.md#the-last-section).\n' >"$WORK/first.md"
{
  echo "# A long document"
  for i in $(seq 1 3000); do
    echo
    echo "Paragraph $i holds a line of words."
  done
  echo
  echo "## The last section"
  echo
  echo "The very last paragraph."
} >"$WORK/long.md"
seq 1 300000 | sed 's/^/numbered line /' | gzip -c >"$WORK/numbers.txt.gz"

tmux -L "$SOCKET" -f /dev/null new-session -d -s later -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; cd $WORK; $BUILD/quire --no-remember first.md long.md numbers.txt.gz; echo \"exit=\$?\"; sleep 60"
wait_row 2 '^  First *$'
keys : n
wait_row 2 '^  A long document *$'
keys End
wait_row 24 '^  The very last paragraph\. *$'
keys : n
wait_row 1 'numbers.txt.gz (3 of 3)'
wait_row 2 '^numbered line 1 *$'
keys End
wait_row 24 '^numbered line 300000 *$'
wait_row 25 '^ L:300000 100%'
keys : p
wait_row 1 '(2 of 3)'
keys : p
wait_row 2 '^  First *$'
keys Tab Enter
wait_row 2 '^  The last section *$'
keys BSpace
wait_row 2 '^  First *$'
keys q
expect_exit 0

echo "open_later: ok"
