#!/usr/bin/env bash
# Resizes while the reader starts: it takes the size the terminal has once
# they end. Its rows are chosen when it starts, so a size from the middle of
# the resizes could leave "needs a terminal of at least 80 x 50" up for good
# at 100 x 30; until the first key, the reader starts again with the rows the
# terminal has. After a key the rows stay.
source "$(dirname "$0")/e2e_lib.bash"
QUIRE="$QUIRE_BUILD_DIR/quire"
[ -x "$QUIRE" ] || { echo "missing $QUIRE"; exit 1; }

# frame_bottom_at NAME ROW: until the guide's menu frame ends on ROW (5 s at
# most) of a 100-column pane (the 80 columns from column 11).
frame_bottom_at() {
  local i line
  for i in $(seq 1 100); do
    line=$(screen_of "$1" | sed -n "$2p")
    [ "${line:10:3}" = "└──" ] && return 0
    sleep 0.05
  done
  return 1
}

expect_reader_at_30() {  # NAME
  if frame_bottom_at "$1" 30 && ! screen_of "$1" | grep -q "needs a terminal"; then
    pass "$1: the reader's 30 rows at 100 x 30"
  else
    fail "$1: not the reader's 30 rows at 100 x 30"
    screen_of "$1" | sed 's/^/    | /'
  fi
}

# Started at 100 x 60 (50 rows in the middle: the frame's bottom on row 55),
# made 100 x 30 before any key.
PANE_COLS=100 PANE_ROWS=60 start_pane shrink "$QUIRE"
frame_bottom_at shrink 55 || fail "shrink: the guide did not start with 50 rows"
t resize-window -t =shrink: -x 100 -y 30
expect_reader_at_30 shrink
signal_demo shrink TERM
wait_end shrink || fail "shrink: the reader did not end on SIGTERM"
expect_restored shrink 143

# A storm of resizes while the reader starts, ending at 100 x 30; the start
# falls somewhere in it.
for run in 1 2 3; do
  name=storm$run
  PANE_COLS=100 PANE_ROWS=30 start_pane "$name" bash -c "sleep 0.\$((RANDOM % 4)); exec '$QUIRE'"
  for i in $(seq 1 40); do
    t resize-window -t "=$name:" -x $((80 + RANDOM % 60)) -y $((25 + RANDOM % 35))
  done
  t resize-window -t "=$name:" -x 100 -y 30
  expect_reader_at_30 "$name"
  signal_demo "$name" TERM
  wait_end "$name" || fail "$name: the reader did not end on SIGTERM"
  expect_restored "$name" 143
done

# After a key the rows stay: a shrink shows the notice, growing back the
# screen as it was.
PANE_COLS=100 PANE_ROWS=40 start_pane keyed "$QUIRE"
frame_bottom_at keyed 40 || fail "keyed: the guide did not start with 40 rows"
t send-keys -t =keyed: Down
sleep 0.2
t resize-window -t =keyed: -x 100 -y 30
wait_for keyed "needs a terminal of at least 80 x 40" && pass "keyed: the notice after a key" ||
  fail "keyed: no notice at 100 x 30 after a key"
t resize-window -t =keyed: -x 100 -y 40
frame_bottom_at keyed 40 && pass "keyed: the screen back at 40 rows" || fail "keyed: the screen did not come back"
signal_demo keyed TERM
wait_end keyed || fail "keyed: the reader did not end on SIGTERM"
expect_restored keyed 143

finish
