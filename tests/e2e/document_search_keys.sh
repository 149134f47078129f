#!/usr/bin/env bash
# Searching a document in tmux, cell by cell: / then N goes back, ? searches
# backwards and n goes on backwards while N turns forward, a regular
# expression on GPL-3 finds a phrase across words, every match on the screen
# is marked (the current one in its own attribute, the others in a second),
# and the bottom row counts "match k of m" as the current hit moves.
PANE=search
source "$(dirname "$0")/e2e_lib.bash"

GPL=/usr/share/common-licenses/GPL-3
[ -r "$GPL" ] || { echo "document_search_keys: skipped, no $GPL"; exit 0; }
CURRENT='48;5;37'  # the current match: black on cyan
OTHER='48;5;130'   # every other match on the screen: black on brown

open() {  # ARGS...: the reader in the pane
  tmux -L "$SOCKET" kill-session -t search 2>/dev/null || true
  tmux -L "$SOCKET" -f /dev/null new-session -d -s search -x 80 -y 25 \
    "TERM=xterm-256color; export TERM; $BUILD/quire $*; echo \"exit=\$?\"; sleep 60"
}

# cell_bg ROW COL: the background of one cell of the pane (COL from 1), as
# the SGR parameters that set it ("48;5;N"), or "-" for the default.
cell_bg() {
  row_e "$1" | perl -CS -ne '
    my ($col, $bg, $n) = ('"$2"', "-", 0);
    while (/\G(?:\e\[([0-9;]*)m|(.))/gcs) {
      if (defined $1) {
        my @p = split /;/, ($1 eq "" ? "0" : $1);
        while (@p) {
          my $c = shift @p;
          if ($c == 0 || $c == 49) { $bg = "-" }
          elsif ($c == 38) { splice @p, 0, ($p[0] == 5 ? 2 : 4) }
          elsif ($c == 48) { my @a = splice @p, 0, ($p[0] == 5 ? 2 : 4); $bg = join ";", 48, @a }
          elsif (($c >= 40 && $c <= 47) || ($c >= 100 && $c <= 107)) { $bg = $c }
        }
      } elsif (++$n == $col) { print $bg; exit }
    }
    print "-";'
}
# expect_bg ROW COL WANT WHAT
expect_bg() {
  local got
  got=$(cell_bg "$1" "$2")
  [ "$got" = "$3" ] || fail "$4: cell $1,$2 has background '$got', wanted '$3' (row: $(row "$1"))"
}
# col_of ROW TEXT: the column (from 1) where TEXT first starts on ROW.
col_of() {
  local line before
  line=$(row "$1")
  before=${line%%"$2"*}
  [ "$before" != "$line" ] || fail "row $1 lacks '$2': $line"
  echo $((${#before} + 1))
}

# / then n and N: the count follows the current hit, N goes back, and the
# marks move with it.
open "$GPL"
wait_row 2 'GNU GENERAL PUBLIC LICENSE'
total=$(grep -oi 'free' "$GPL" | wc -l)
keys /
keys -l 'free'
keys Enter
wait_row 25 "match 1 of $total *\$"
# The first hit is "Free" in the copyright line (small letters find capitals
# too); the second is "free" in the Preamble's first sentence.
first=$(screen | grep -n 'Copyright (C) 2007 Free' | cut -d: -f1)
second=$(screen | grep -n 'License is a free, copyleft' | cut -d: -f1)
[ -n "$first" ] && [ -n "$second" ] || fail "the first two hits are not on the screen"
c1=$(col_of "$first" 'Free')
c2=$(col_of "$second" 'free,')
expect_bg "$first" "$c1" "$CURRENT" "the current match"
expect_bg "$first" $((c1 + 3)) "$CURRENT" "the current match's last cell"
expect_bg "$first" $((c1 + 4)) - "the cell after the current match"
expect_bg "$second" "$c2" "$OTHER" "a second match on the screen"
expect_bg "$second" $((c2 + 4)) - "the comma after the second match"
expect_bg "$first" 2 - "a cell that matches nothing"
keys n
wait_row 25 "match 2 of $total *\$"
expect_bg "$second" "$c2" "$CURRENT" "n: the second match is current"
expect_bg "$first" "$c1" "$OTHER" "n: the first match is one of the others"
keys N
wait_row 25 "match 1 of $total *\$"
expect_bg "$first" "$c1" "$CURRENT" "N after /: back to the first match"
expect_bg "$second" "$c2" "$OTHER" "N after /: the second match is an other again"

# ? from the end searches backwards from the view: the last hit above the
# last screen. n goes on backwards, N turns forward.
total=$(grep -oi 'warrant[a-z]*' "$GPL" | wc -l)
lines=$(wc -l <"$GPL")
above=$(head -n $((lines - 23)) "$GPL" | grep -oi 'warrant[a-z]*' | wc -l)
[ "$above" -ge 2 ] && [ "$above" -lt "$total" ] || fail "GPL-3 is not the expected text"
keys G
wait_row 24 'why-not-lgpl'
keys '?'
wait_row 25 '^ ?'
keys -l 'warrant[a-z]*'
keys Enter
wait_row 25 "match $above of $total *\$"
# That hit is the second on its line: "WARRANTY; without even the implied
# warranty of" holds the two last hits above the last screen.
hit=$(screen | grep -n 'WITHOUT ANY WARRANTY; without even the implied warranty of' | cut -d: -f1)
[ -n "$hit" ] || fail "? did not bring the hit to the screen"
cl=$(col_of "$hit" 'warranty of')
cu=$(col_of "$hit" 'WARRANTY;')
expect_bg "$hit" "$cl" "$CURRENT" "?: the current match is the later one on its line"
expect_bg "$hit" "$cu" "$OTHER" "?: the earlier match on the same line"
keys n
wait_row 25 "match $((above - 1)) of $total *\$"
expect_bg "$hit" "$cu" "$CURRENT" "n after ?: the earlier match is current"
expect_bg "$hit" "$cl" "$OTHER" "n after ?: the later match is an other"
keys N
wait_row 25 "match $above of $total *\$"
expect_bg "$hit" "$cl" "$CURRENT" "N after ?: forward again"

# A regular expression on GPL-3: warrant.*free finds the one line where a
# warranty and free software meet, and marks the whole stretch it matched.
keys g
wait_row 2 'GNU GENERAL PUBLIC LICENSE'
keys /
keys -l 'warrant.*free'
keys Enter
wait_row 25 'match 1 of 1 *$'
hit=$(screen | grep -n 'no warranty for this free software' | cut -d: -f1)
[ -n "$hit" ] || fail "warrant.*free is not on the screen"
cw=$(col_of "$hit" 'warranty for')
cf=$(col_of "$hit" 'free software')
expect_bg "$hit" "$cw" "$CURRENT" "the regular expression's match starts at warranty"
expect_bg "$hit" $((cw + 12)) "$CURRENT" "the match goes on across the words"
expect_bg "$hit" $((cf + 3)) "$CURRENT" "the match ends with free"
expect_bg "$hit" $((cf + 4)) - "the match stops after free"
expect_bg "$hit" $((cw - 1)) - "the match starts no earlier than warranty"
keys q
expect_exit 0

echo "document_search_keys: ok"
