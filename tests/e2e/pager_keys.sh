#!/usr/bin/env bash
# A bound reader in tmux with the keys pager users type by habit: j and
# Enter down, k up, b a page back, < and > the ends, / and n the find and its
# repeat, and h and ? opening the key summary, which any key closes with the
# screen put back exactly, colours included.
PANE=pager
source "$(dirname "$0")/e2e_lib.bash"

{
  echo "@title Pager test"
  echo "@output both"
  for i in $(seq 1 100); do echo "Line $i of the pager test"; done
} >"$WORK/pager.qsrc"
bind_book "$WORK/pager.qsrc"

tmux -L "$SOCKET" -f /dev/null new-session -d -s pager -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; $WORK/book; echo \"exit=\$?\"; sleep 60"

wait_row 2 '^Line 1 of the pager test'
keys j
wait_row 2 '^Line 2 of the pager test'
keys Enter
wait_row 2 '^Line 3 of the pager test'
keys Space
wait_row 2 '^Line 4 of the pager test'
keys k
wait_row 2 '^Line 3 of the pager test'
keys '>'
wait_row 24 '^Line 100 of the pager test'
wait_row 2 '^Line 78 of the pager test'
keys b
wait_row 2 '^Line 56 of the pager test'
keys '<'
wait_row 2 '^Line 1 of the pager test'
wait_row 25 'L:   23  23% ↑/↓, PgUp/Dn,Hm,End, <F>ind, <R>epeat, <P>rint, <T>o file, <Q>uit'

# / asks as F does; n repeats the find as R does.
keys /
wait_row 25 '^ Text to find: '
keys -l 'line 6'
keys Enter
wait_row 25 '<L>ocal search?'
keys Enter
wait_row 25 'L:   23  23% ↑/↓'
keys n
wait_row 12 '^Line 60 of the pager test'

# The key summary over the pane, closed by any key with the screen back.
# The screen is compared with its colours; only the light-grey text colour
# and the default colour are left out, because tmux reports blank cells
# that the terminal erased (default colour) apart from blanks written in
# light grey, which look the same.
looks() { screen_e | sed 's/\x1b\[39m//g; s/\x1b\[38;5;248m//g'; }
for opener in h '?'; do
  for closer in q Escape F1 x; do
    before=$(looks)
    keys "$opener"
    wait_row 3 '┌.* Keys .*┐'
    wait_row 5 'Up, k  *one line back'
    wait_row 23 '└.* Any key closes this summary .*┘'
    row 2 | grep -q '^Line 50 of the pager test' || fail "row 2 changed under the summary"
    keys "$closer"
    for _ in $(seq 1 100); do
      [ "$(looks)" = "$before" ] && break
      sleep 0.05
    done
    [ "$(looks)" = "$before" ] || { diff <(echo "$before") <(looks) | cat -v >&2; fail "closing the summary with $closer left the screen changed"; }
  done
done

keys q
expect_exit 0
echo "PASS pager_keys"
