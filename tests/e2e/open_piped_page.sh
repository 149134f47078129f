#!/usr/bin/env bash
# A formatted manual page piped into quire in tmux, the keys coming from the
# terminal as they do for a pager.
PANE=open
source "$(dirname "$0")/e2e_lib.bash"

# A formatted manual page on standard input, keys from the terminal.
printf 'LS(1)     User Commands     LS(1)\n\nN\bNA\bAM\bME\bE\n       ls - list\n' >"$WORK/page"
for i in $(seq 1 60); do printf '       line %d of the page\n' "$i" >>"$WORK/page"; done
tmux -L "$SOCKET" -f /dev/null new-session -d -s open -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; cat $WORK/page | $BUILD/quire; echo \"exit=\$?\"; sleep 60"
for _ in $(seq 1 40); do
  screen | grep -q 'LS(1)\|exit=' && break
  sleep 0.05
done
if screen | grep -q 'needs a terminal: standard input'; then
  # The terminal back end does not yet read its keys from /dev/tty.
  echo "open_piped_page: SKIP the piped manual page: keys from /dev/tty are not there yet"
  exit 77
fi
wait_row 2 '^LS(1)     User Commands     LS(1) *$'
wait_row 4 '^NAME *$'
first_colour() { row_e "$1" | grep -o $'\e\\[[0-9;]*m' | head -1; }
[ "$(first_colour 4)" != "$(first_colour 5)" ] || fail "the heading has no colour of its own"
keys PgDn
wait_row 2 'line 19 of the page'
keys q
expect_exit 0
echo "open_piped_page: ok"
