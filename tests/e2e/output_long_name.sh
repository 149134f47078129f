#!/usr/bin/env bash
# T from an opened document in tmux takes a file name longer than its field:
# the field scrolls to show the end being typed, Home brings back the start,
# and the file is written under the whole name.
PANE=longname
source "$(dirname "$0")/e2e_lib.bash"

printf '# Minutes\n\nFirst line.\n\nSecond line.\n' >"$WORK/minutes.md"
folder="$WORK/a-rather-long-directory-name/and-one-more-level"
mkdir -p "$folder"
path="$folder/notes-of-the-meeting.txt"
[ "${#path}" -gt 80 ] || fail "the path is only ${#path} characters"

tmux -L "$SOCKET" -f /dev/null new-session -d -s longname -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; $BUILD/quire $WORK/minutes.md; echo \"exit=\$?\"; sleep 60"
wait_row 2 'Minutes'

keys t
wait_row 25 '<W>hole manuscript'
keys w
wait_row 25 '^ Filename to send to:'
keys -l "$path"
# The field ends at column 79 and shows the last 56 characters typed, the
# cursor on the cell after them.
tail=${path: -56}
wait_row 25 "^ Filename to send to: ${tail//./\\.}$"
keys Home
head=${path:0:57}
wait_row 25 "^ Filename to send to: ${head//./\\.}$"
keys Enter
wait_row 25 'L: '
for _ in $(seq 1 100); do [ -s "$path" ] && break; sleep 0.05; done
[ -s "$path" ] || fail "no file was written at $path"
grep -q 'First line\.' "$path" || fail "the file holds: $(cat "$path")"
[ "$(find "$WORK" -name 'notes*' | wc -l)" = 1 ] || fail "more files than one: $(find "$WORK")"
keys q
expect_exit 0
echo "PASS"
