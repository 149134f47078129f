#!/usr/bin/env bash
# A bound reader in tmux: F finds a word far down the manuscript, puts its
# line on row 12 with the word in the match colour, and R goes on to the
# next hit; a search without a hit shows its message and the view stays.
PANE=find
source "$(dirname "$0")/e2e_lib.bash"

# 300 lines; the word stands on lines 150 and 260, once in capitals.
{
  echo "@title Search test"
  for i in $(seq 1 300); do
    case $i in
      150) echo "Line 150 has the needle in it" ;;
      260) echo "Line 260 has another NEEDLE" ;;
      *) echo "Line $i of the haystack" ;;
    esac
  done
} >"$WORK/find.qsrc"
bind_book "$WORK/find.qsrc"

tmux -L "$SOCKET" -f /dev/null new-session -d -s find -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; $WORK/book; echo \"exit=\$?\"; sleep 60"

# The coloured capture of row $1 holds "$2" on its own, with a colour change
# right before and right after it.
expect_marked() {
  local esc=$'\e'
  row_e "$1" | grep -q -- "${esc}\[[0-9;]*m$2${esc}\[" ||
    fail "row $1 does not show '$2' in a colour of its own: $(row_e "$1" | cat -v)"
}

wait_row 2 '^Line 1 of the haystack'

# F, the text in small letters, Enter, Enter for the default global scope.
keys f
wait_row 25 '^ Text to find: '
keys -l needle
keys Enter
wait_row 25 '<G>lobal or <L>ocal search? G'
keys Enter
wait_row 12 '^Line 150 has the needle in it'
wait_row 25 'L:  162  54%'
wait_row 2 '^Line 140 of the haystack'
expect_marked 12 needle
# Only the word is marked: no colour changes within the text before it.
row_e 12 | grep -qF 'Line 150 has the ' || fail "the text before the word is not plain"

# R: the next hit, written in capitals, on row 12 again.
keys r
wait_row 12 '^Line 260 has another NEEDLE'
expect_marked 12 NEEDLE
row_e 12 | grep -q 'needle' && fail "the old hit is still on screen"

# A text that is nowhere: the message, then the bars and the same view.
keys f
wait_row 25 '^ Text to find: needle'
keys -l nowhere
keys Enter Enter
wait_row 25 '- Global search unsuccessful -'
wait_row 25 'L:  272  91%'
row 12 | grep -q '^Line 260 has another NEEDLE' || fail "the view moved after a failed search"

keys q
expect_exit 0
echo "search_find: all checks passed"
