#!/usr/bin/env bash
# Links, places and the documents of the command line, in tmux: an #anchor
# and a relative link followed and come back from; two files with :n and :p;
# a table with a wide cell, and one wider than the pane; --section; MANPAGER=quire man ls with a SEE ALSO
# reference followed and come back from; git log and git show through quire
# with their colours, and -F on a short log.
PANE=links
source "$(dirname "$0")/e2e_lib.bash"

cat >"$WORK/a.md" <<'MD'
# Start

See [the notes](#notes-on-use) and [the other file](b.md#second).

| key | what it does |
|---|---|
| q | quits at once, without the question that Esc asks first, as a pager for git wants it to |

## Notes on use

Some notes here.
MD
cat >"$WORK/b.md" <<'MD'
# B title

first

## Second

second section text
MD
printf 'plain one\nplain two\n' >"$WORK/c.txt"

run() {  # COMMAND: a fresh pane running it
  # A session of its own keeps the server up while the pane is replaced: a
  # server left without sessions exits, and the next one could start into it.
  tmux -L "$SOCKET" has-session -t keep 2>/dev/null ||
    tmux -L "$SOCKET" -f /dev/null new-session -d -s keep 'sleep 600'
  tmux -L "$SOCKET" kill-session -t links 2>/dev/null || true
  tmux -L "$SOCKET" -f /dev/null new-session -d -s links -x 80 -y 25 \
    "TERM=xterm-256color; export TERM; cd $WORK; $1; echo \"exit=\$?\"; sleep 60"
}

# An #anchor: Tab selects the first link (shown in the bar's colours), Enter
# goes to its heading, Backspace comes back.
run "$BUILD/quire a.md c.txt"
wait_row 2 '^  Start'
wait_row 1 'Start (1 of 2)'
keys Tab
row_e 5 | grep -q '48;5;248mthe notes' || fail "the selected link is not marked: $(row_e 5)"
keys Enter
wait_row 2 '^  Notes on use'
keys BSpace
wait_row 2 '^  Start'
pass "an #anchor followed and come back from"

# A relative link with an anchor opens the other file at that heading.
keys Tab Tab Enter
wait_row 1 'B title'
wait_row 2 '^  Second'
keys BSpace
wait_row 1 'Start (1 of 2)'
wait_row 2 '^  Start'
pass "a relative link followed and come back from"

# The table: box lines, the wide cell wrapped inside its column.
screen | grep -q '┌─────┬' || fail "the table has no frame: $(screen)"
screen | grep -q '│ q   │ quits at once, without the question that Esc asks first, as a pager  │' ||
  fail "the wide cell is not wrapped in its column: $(screen)"
screen | grep -q '│     │ for git wants it to  *│$' || fail "the wide cell's second row: $(screen)"
pass "a table with a wide cell"

# Two files: :n and :p, the title bar counting them.
keys : n
wait_row 1 'c.txt (2 of 2)'
wait_row 2 '^plain one'
keys : n
wait_row 25 'This is the last document'
keys x : p
wait_row 1 'Start (1 of 2)'
keys q
expect_exit 0
pass "two files with :n and :p"

# A table wider than the pane: its box lines chopped, never wrapped, while a
# long code line below wraps; Ctrl+End moves the table as a whole to its last
# column and the code line still wraps.
{
  printf 'Intro.\n\n|'
  for c in 1 2 3 4 5 6 7 8 9 10 11; do printf ' Col%s |' "$c"; done
  printf ' Last |\n|'
  for c in 1 2 3 4 5 6 7 8 9 10 11 12; do printf -- '---|'; done
  printf '\n|'
  for c in 1 2 3 4 5 6 7 8 9 10 11; do printf ' aaaaaaaaaa |'; done
  printf ' zebra |\n\n    %s\n' "$(printf 'x%.0s' $(seq 100))"
} >"$WORK/wide.md"
run "$BUILD/quire --no-remember wide.md"
wait_row 4 '^  ┌────────┬'
[[ $(row 5) == '  │ Col1   │'* ]] || fail "the header row is not on its own row: $(screen)"
[[ $(row 6) == '  ├'* && $(row 9) == '  └'* ]] || fail "a box line wrapped: $(screen)"
[[ $(row 12) == 'xxxxxxxxxxxxxxxxxxxxxxxx' ]] || fail "the code line does not wrap: $(screen)"
keys C-End
wait_row 5 '│ Last  │$'
[[ $(row 4) == *'┐' && $(row 7) == *'│ zebra │' ]] || fail "the last column is not shown: $(screen)"
[[ $(row 12) == 'xxxxxxxxxxxxxxxxxxxxxxxx' ]] || fail "the code line stopped wrapping: $(screen)"
keys q
expect_exit 0
pass "a table wider than the pane moved sideways as a whole"

# --section writes one section, its subsections with it.
out=$("$BUILD/quire" --section 'B title' "$WORK/b.md")
echo "$out" | grep -q 'second section text' || fail "--section left out a subsection: $out"
"$BUILD/quire" --section 'Second' "$WORK/b.md" | grep -q 'first' && fail "--section wrote too much"
"$BUILD/quire" --section 'Nowhere' "$WORK/b.md" 2>/dev/null && fail "--section of no section ended 0"
pass "--section"

# MANPAGER=quire man ls, and its SEE ALSO reference to dircolors(1).
if command -v man >/dev/null && man -w ls >/dev/null 2>&1 && man -w dircolors >/dev/null 2>&1; then
  run "MANPAGER=$BUILD/quire man ls"
  wait_row 2 '^LS(1)'
  keys End
  wait_row 24 '.'
  for _ in 1 2 3 4 5 6; do
    screen_e | grep -q '48;5;248mdircolors' && break
    keys Tab
    sleep 0.1
  done
  screen_e | grep -q '48;5;248mdircolors' || fail "Tab never selected dircolors(1): $(screen)"
  keys Enter
  wait_row 2 '^DIRCOLORS(1)'
  keys BSpace
  wait_row 1 'LS(1)'
  keys q
  expect_exit 0
  pass "MANPAGER=quire man ls, a reference followed and come back from"
else
  echo "skip: man or its pages of ls and dircolors are missing"
fi

# git log through PAGER=quire with its colours; -F on a short log; git show.
if command -v git >/dev/null; then
  repo="$WORK/repo"
  mkdir "$repo"
  git -C "$repo" init -q
  git -C "$repo" config user.email t@example.org
  git -C "$repo" config user.name Tester
  git -C "$repo" config color.ui always
  echo a >"$repo/f"
  git -C "$repo" add f
  git -C "$repo" commit -qm "first commit"
  echo b >>"$repo/f"
  git -C "$repo" commit -qam "second commit"

  run "cd $repo && PAGER=$BUILD/quire git log"
  wait_row 2 '^commit '
  row_e 2 | grep -q $'\e\[33m' || fail "git log lost its colours: $(row_e 2 | cat -v)"
  keys q
  expect_exit 0
  pass "git log through PAGER=quire with its colours"

  run "cd $repo && QUIRE=-F PAGER=$BUILD/quire git log"
  expect_exit 0
  screen | grep -q 'first commit' || fail "-F wrote no log: $(screen)"
  screen_e | grep -q $'\e\[33mcommit' || fail "-F lost the colours: $(screen_e | cat -v)"
  pass "-F on a short log"

  run "cd $repo && GIT_PAGER=$BUILD/quire git show"
  wait_row 2 '^commit '
  screen | grep -q '^+b' || fail "git show shows no diff: $(screen)"
  keys q
  expect_exit 0
  pass "GIT_PAGER=quire git show"
else
  echo "skip: git is missing"
fi
