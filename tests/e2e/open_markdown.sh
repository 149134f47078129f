#!/usr/bin/env bash
# quire opens a Markdown file in tmux: the first line, not the menu; read to
# its end, searched, its menu used and its info window opened.
PANE=open
source "$(dirname "$0")/e2e_lib.bash"

{
  echo "# Field Notes"
  echo
  echo "A first paragraph with **bold** words and a [link](https://example.org)."
  for part in Birds Trees Stones; do
    echo
    echo "## $part"
    echo
    for i in $(seq 1 30); do echo "- $part item $i — with a dash"; done
  done
  echo
  echo "The very last line."
} >"$WORK/notes.md"

tmux -L "$SOCKET" -f /dev/null new-session -d -s open -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; $BUILD/quire $WORK/notes.md; echo \"exit=\$?\"; sleep 60"

# The first line, not the menu, on the document's screen; the title bar
# names the document.
wait_row 2 '^  Field Notes *$'
wait_row 3 '^  ═══════════ *$'
wait_row 1 '^ Field Notes'
wait_row 5 '^  A first paragraph with bold words and a link \[https://example.org\]\. *$'
row_e 5 | grep -q $'with \e\\[1mbold' || fail "the bold words are not bold"
row 25 | grep -q '<T>o file' || fail "the key bar offers no T: $(row 25)"

# Read to its end.
keys End
wait_row 24 '^  The very last line\. *$'

# Search the whole document, in lower case.
keys Home F
wait_row 25 '^ Text to find:'
keys -l 'stones item 7'
keys Enter
wait_row 25 '<G>lobal or <L>ocal search? G'
keys Enter
wait_row 12 '^  ∙ Stones item 7 — with a dash *$'

# The menu of its headings, a title picked by typing.
keys M
wait_row 12 'Birds'
keys -l 'tr'
keys Enter
wait_row 2 '^  Trees *$'
wait_row 1 '§-Trees'

# The info window names the file and its format, and counts nothing as
# replaced: every character is itself.
keys i
wait_row 8 'notes.md'
wait_row 9 'Markdown, '
screen | grep -q 'replaced' && fail "the info window counts replaced characters"
keys Escape
wait_row 8 '^  ∙ Trees item 4 '
keys q
expect_exit 0

echo "open_markdown: ok"
