#!/usr/bin/env bash
# The pager keys of a document in tmux: Space and f page, ? and N search
# backwards, a regular expression on GPL-3 with every visible match marked
# and counted, +/PATTERN and +N at the start, marks, and the place
# remembered from one run to the next.
PANE=keys
source "$(dirname "$0")/e2e_lib.bash"

GPL=/usr/share/common-licenses/GPL-3
[ -r "$GPL" ] || { echo "document_pager_keys: skipped, no $GPL"; exit 0; }
for i in $(seq 1 200); do echo "Row $i of the text"; done >"$WORK/rows.txt"
STATE="$WORK/state"
unset QUIRE_NO_REMEMBER  # this test remembers places, in its own folder

open() {  # ARGS...: the reader in the pane, with its own state folder
  tmux -L "$SOCKET" kill-session -t keys 2>/dev/null || true
  tmux -L "$SOCKET" -f /dev/null new-session -d -s keys -x 80 -y 25 \
    "TERM=xterm-256color XDG_STATE_HOME=$STATE; export TERM XDG_STATE_HOME; \
     $BUILD/quire $*; echo \"exit=\$?\"; sleep 60"
}

# Space and f each a page forward; b back.
open "$WORK/rows.txt"
wait_row 2 '^Row 1 of the text'
keys Space
wait_row 2 '^Row 23 of the text'
keys f
wait_row 2 '^Row 45 of the text'
keys b
wait_row 2 '^Row 23 of the text'
keys g
wait_row 2 '^Row 1 of the text'
keys G
wait_row 24 '^Row 200 of the text'

# ? searches backwards from the view; n goes on backwards, N the other way.
keys '?'
wait_row 25 '^ ?'
keys -l 'Row 1[0-9] '
keys Enter
wait_row 12 '^Row 19 of the text'
keys n
wait_row 12 '^Row 18 of the text'
keys N
wait_row 12 '^Row 19 of the text'
wait_row 25 'match 10 of 10'

# Marks: m a here, to the end, ' a back.
keys m a G
wait_row 24 '^Row 200 of the text'
keys "'" a
wait_row 12 '^Row 19 of the text'
keys q
expect_exit 0

# The place is remembered: the next run opens where this one ended.
open "$WORK/rows.txt"
wait_row 2 '^Row 9 of the text'
keys q
expect_exit 0
open --no-remember "$WORK/rows.txt"
wait_row 2 '^Row 1 of the text'
keys q
expect_exit 0

# A regular expression on GPL-3: every match on the screen marked, the
# current one in black on cyan, the others in black on brown, and counted.
open "$GPL"
wait_row 2 'GNU GENERAL PUBLIC LICENSE'
keys /
keys -l 'free'
keys Enter
wait_row 25 'match 1 of '
# The first match is "Free" on row 5 (smart case: small letters find both).
row_e 5 | grep -q '48;5;37mFree' || fail "the current match is not marked: $(row_e 5)"
others=$(screen_e | grep -o '48;5;130m[Ff]ree' | wc -l)
[ "$others" -ge 6 ] || fail "the other matches are not marked ($others)"
keys /
keys -l 'warrant.*free'
keys Enter
wait_row 25 'match 1 of 1 *$'
row 12 | grep -q 'no warranty for this free software' || fail "warrant.*free: $(row 12)"
keys q
expect_exit 0

# +/PATTERN opens at the first match, +N at a line.
# (A capital in the pattern makes it case-sensitive: two matches, not the
# lower-case "terms and conditions" of the text.)
open "'+/TERMS AND CONDITIONS'" "$GPL"
wait_row 12 '^ *TERMS AND CONDITIONS'
wait_row 25 'match 1 of 2 *$'
keys q
expect_exit 0
open "+100" "$WORK/rows.txt"
wait_row 2 '^Row 100 of the text'
keys q
expect_exit 0

echo "document_pager_keys: ok"
