#!/usr/bin/env bash
# quire shows a long Markdown document, a compressed one and a long manual
# page from their first part while the whole is read beside it: a link the
# end of the document defines shows as a link at the top, End reaches the
# real end, a search finds the last paragraph, the menu holds the last
# section.
PANE=part
source "$(dirname "$0")/e2e_lib.bash"

{
  echo "# A long document"
  echo
  echo "See [the guide][g] first."
  for i in $(seq 1 3000); do
    echo
    echo "Paragraph $i holds a line of words."
  done
  echo
  echo "## The last section"
  echo
  echo "The very last paragraph."
  echo
  echo "[g]: https://example.org/guide"
} >"$WORK/long.md"
gzip -c "$WORK/long.md" >"$WORK/long.md.gz"

for file in long.md long.md.gz; do
  tmux -L "$SOCKET" -f /dev/null new-session -d -s part -x 80 -y 25 \
    "TERM=xterm-256color; export TERM; $BUILD/quire --no-remember $WORK/$file; echo \"exit=\$?\"; sleep 60"
  wait_row 2 '^  A long document *$'
  # The definition at the end reaches the first screen.
  wait_row 5 '^  See the guide \[https://example.org/guide\] first\. *$'
  keys End
  wait_row 24 '^  The very last paragraph\. *$'
  keys Home F
  wait_row 25 '^ Text to find:'
  keys -l 'paragraph 2999 '
  keys Enter
  wait_row 25 '<G>lobal or <L>ocal search? G'
  keys Enter
  for _ in $(seq 1 100); do
    screen | grep -q '^  Paragraph 2999 holds' && break
    sleep 0.05
  done
  screen | grep -q '^  Paragraph 2999 holds' || fail "$file: the search did not find the last paragraphs"
  keys M
  wait_row 13 'The last section'
  keys Escape
  wait_row 25 '^ L:'
  keys q
  expect_exit 0
  tmux -L "$SOCKET" kill-session -t part
done

# A manual page of some 6,000 lines: the last section in the menu, End at
# its footer.
{
  printf 'LONG(1)                      General Commands                      LONG(1)\n\n'
  printf 'N\bNA\bAM\bME\bE\n       long - a long page\n\n'
  for s in $(seq 1 30); do
    printf 'S\bSE\bEC\bCT\bTI\bIO\bON\bN %s\n' "$s"
    for i in $(seq 1 200); do printf '       Line %s of section %s.\n' "$i" "$s"; done
    printf '\n'
  done
  printf 'quire 1.0                         2026-12-24                         LONG(1)\n'
} >"$WORK/long.1"
tmux -L "$SOCKET" -f /dev/null new-session -d -s part -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; $BUILD/quire --no-remember $WORK/long.1; echo \"exit=\$?\"; sleep 60"
wait_row 2 'LONG(1)'
keys End
wait_row 24 '^quire 1.0 .*LONG(1) *$'
keys M
wait_row 24 'Use arrow keys'
screen | grep -q 'SECTION 30' || fail "the menu lacks the last section"
keys Escape
wait_row 25 '^ L:'
keys q
expect_exit 0

echo "open_in_part: ok"
