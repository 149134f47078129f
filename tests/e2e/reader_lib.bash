# Shared set-up of the bound-reader end-to-end tests: UTF-8, the build
# directory, a work folder and a private tmux server that go away on exit,
# and helpers to bind a source, read the pane and wait for a row.
# The sourcing script sets PANE (its tmux session name) first.
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8

BUILD=${QUIRE_BUILD_DIR:?set QUIRE_BUILD_DIR to the build directory}
: "${PANE:?set PANE to the tmux session name before sourcing reader_lib.bash}"
WORK=$(mktemp -d)
SOCKET="quire-$(basename "$0" .sh)-$$"
cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCKET"
  rm -rf "$WORK"
}
trap cleanup EXIT

screen() { tmux -L "$SOCKET" capture-pane -p -t "$PANE"; }
screen_e() { tmux -L "$SOCKET" capture-pane -p -e -t "$PANE"; }
row() { screen | sed -n "${1}p"; }
row_e() { screen_e | sed -n "${1}p"; }
keys() { tmux -L "$SOCKET" send-keys -t "$PANE" "$@"; }

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  screen >&2 2>/dev/null || true
  exit 1
}

# Binds the source $1 into the reader $WORK/book.
bind_book() {
  "$BUILD/quire-bind" bind "$1" --reader "$BUILD/quire-reader" -o "$WORK/book" \
    >/dev/null || fail "quire-bind bind failed"
}

# Waits until row $1 matches the pattern $2.
wait_row() {
  for _ in $(seq 1 100); do
    if row "$1" | grep -q -- "$2"; then return 0; fi
    sleep 0.05
  done
  fail "row $1 never matched '$2' (is: '$(row "$1")')"
}

# Waits until the pane shows the reader's exit code (the start command echoes
# "exit=$?") and checks that it is $1.
expect_exit() {
  for _ in $(seq 1 100); do
    screen | grep -q '^exit=' && break
    sleep 0.05
  done
  screen | grep -q "^exit=$1\$" || fail "the reader did not end with exit code $1"
}
