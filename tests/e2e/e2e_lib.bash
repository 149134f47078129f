# Shared set-up of the end-to-end tests: UTF-8, the build directory, a work
# folder and a private tmux server that go away on exit, and helpers to drive
# a pane and read it.
#
# Two ways to use it, mixed as a test likes:
# - one pane named by PANE (set before or after sourcing): screen, row, keys,
#   wait_row, expect_exit; a session started with tmux -L "$SOCKET" or with t;
# - panes by name: start_pane runs a command through a wrapper that records
#   the terminal modes and the exit code; screen_of, wait_for, wait_end,
#   expect_screen, expect_colour, expect_restored, then finish.
# fail ends the test at once, showing every pane; the expect_* checks count a
# miss and go on, and the test fails at its end (finish, or the exit) when any
# check missed.
set -euo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset NO_COLOR ESCDELAY

BUILD=${QUIRE_BUILD_DIR:?set QUIRE_BUILD_DIR to the build directory}
DEMO="$BUILD/tests/terminal_demo"  # draws a known screen through the terminal back end
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quire-e2e.XXXXXX")
SOCKET="quire-$(basename "$0" .sh)-$$"
FAILURES=0
# A document reopens where it was left: not in the tests, which open the
# same files again and again, and never in the user's own state folder.
export QUIRE_NO_REMEMBER=1 XDG_STATE_HOME="$WORK/state"

# A tmux client that reaches a server just as it exits (its last session was
# killed a moment before) is told "server exited unexpectedly" and did
# nothing: the command is sent again, to the next server, which it starts.
tmux() {
  local status try err="$WORK/tmux.err.$BASHPID"
  for try in 1 2 3 4 5; do
    status=0
    command tmux "$@" 2>"$err" || status=$?
    if [ "$status" != 0 ] && grep -q "server exited unexpectedly" "$err"; then
      sleep 0.05
      continue
    fi
    break
  done
  cat "$err" >&2
  rm -f "$err"
  return "$status"
}

cleanup() {
  local status=$?
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCKET"
  rm -rf "$WORK"
  if [ "$status" = 0 ] && [ "$FAILURES" -gt 0 ]; then
    echo "$FAILURES check(s) failed"
    exit 1
  fi
}
trap cleanup EXIT

# The server's settings for sessions started with t (a server started with
# tmux -L "$SOCKET" -f /dev/null keeps tmux's defaults).
cat >"$WORK/tmux.conf" <<'CONF'
set -g default-terminal tmux-256color
set -g escape-time 0
set -g remain-on-exit on
set -g default-size 80x25
CONF
t() { tmux -L "$SOCKET" -f "$WORK/tmux.conf" "$@"; }

# The pane PANE.
screen() { tmux -L "$SOCKET" capture-pane -p -t "${PANE:?set PANE to the tmux session name}"; }
screen_e() { tmux -L "$SOCKET" capture-pane -p -e -t "${PANE:?set PANE to the tmux session name}"; }
row() { screen | sed -n "${1}p"; }
row_e() { screen_e | sed -n "${1}p"; }
keys() { tmux -L "$SOCKET" send-keys -t "${PANE:?set PANE to the tmux session name}" "$@"; }

# Panes by name.
screen_of() { t capture-pane -p -t "=$1:" 2>/dev/null; }
colours_of() { t capture-pane -p -e -t "=$1:"; }
signal_demo() { kill -"$2" "$(cat "$WORK/$1.pid")"; }  # NAME SIGNAL
pane_flag() { t display-message -p -t "=$1:" "#{$2}"; }

# fail MESSAGE: the test fails here; every pane is shown.
fail() {
  echo "FAIL: $*" >&2
  local session
  for session in $(tmux -L "$SOCKET" list-sessions -F '#S' 2>/dev/null); do
    echo "--- screen of $session:" >&2
    tmux -L "$SOCKET" capture-pane -p -t "=$session:" >&2 2>/dev/null || true
  done
  exit 1
}
# miss MESSAGE: a check missed; the test goes on and fails at its end.
miss() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
}
pass() { echo "ok: $*"; }

finish() {
  if [ "$FAILURES" -gt 0 ]; then
    echo "$FAILURES check(s) failed"
    FAILURES=0
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# Binds the source $1 into the reader $WORK/book.
bind_book() {
  "$BUILD/quire-bind" bind "$1" --reader "$BUILD/quire-reader" -o "$WORK/book" \
    >/dev/null || fail "quire-bind bind failed"
}

# Waits until row $1 of PANE matches the pattern $2.
wait_row() {
  for _ in $(seq 1 100); do
    if row "$1" | grep -q -- "$2"; then return 0; fi
    sleep 0.05
  done
  fail "row $1 never matched '$2' (is: '$(row "$1")')"
}

# Waits until PANE shows the reader's exit code (the start command echoes
# "exit=$?") and checks that it is $1.
expect_exit() {
  for _ in $(seq 1 100); do
    screen | grep -q '^exit=' && break
    sleep 0.05
  done
  screen | grep -q "^exit=$1\$" || fail "the reader did not end with exit code $1"
}

# start_pane NAME COMMAND...: a new session NAME of 80x25 (or PANE_COLS x
# PANE_ROWS) whose one pane runs the wrapper: it prints a marker on the normal
# screen, keeps `stty -g`, runs the command (its process id in NAME.pid) and
# keeps its exit code and `stty -g` again, then signals NAME.
start_pane() {
  local name=$1
  shift
  command -v "$1" >/dev/null || fail "start_pane $name: no program $1 (is it built?)"
  cat >"$WORK/$name.sh" <<WRAP
printf 'BEFORE-%s\n' "$name"
stty -g >"$WORK/$name.before"
"\$@" </dev/tty &
echo \$! >"$WORK/$name.pid"
wait \$!
echo \$? >"$WORK/$name.rc"
stty -g >"$WORK/$name.after"
tmux -L "$SOCKET" wait-for -S "$name"
exec sleep 600
WRAP
  t new-session -d -s "$name" -x "${PANE_COLS:-80}" -y "${PANE_ROWS:-25}" bash "$WORK/$name.sh" "$@"
}

# wait_for NAME TEXT: until the pane shows TEXT (5 s at most).
wait_for() {
  local i
  for i in $(seq 1 100); do
    if screen_of "$1" | grep -qF -- "$2"; then return 0; fi
    sleep 0.05
  done
  return 1
}

# wait_end NAME: until the wrapper has seen the command end (10 s at most).
wait_end() {
  timeout 10 tmux -L "$SOCKET" wait-for "$1"
}

expect_screen() {  # NAME TEXT WHAT
  if screen_of "$1" | grep -qF -- "$2"; then pass "$3"; else
    miss "$3: the screen lacks '$2'"
    screen_of "$1" | sed 's/^/    | /'
  fi
}

expect_colour() {  # NAME SEQUENCE WHAT
  if colours_of "$1" | grep -qF -- "$2"; then pass "$3"; else
    miss "$3: no '$2' in the coloured capture"
  fi
}

# expect_restored NAME RC: exit code, terminal modes, normal screen, cursor.
expect_restored() {
  local name=$1 want_rc=$2
  local rc
  rc=$(cat "$WORK/$name.rc" 2>/dev/null || true)
  if [ "$rc" = "$want_rc" ]; then pass "$name: exit code $rc"; else
    miss "$name: exit code '$rc', wanted $want_rc"
  fi
  if cmp -s "$WORK/$name.before" "$WORK/$name.after"; then pass "$name: stty modes unchanged"; else
    miss "$name: stty modes changed: $(cat "$WORK/$name.before" 2>/dev/null) -> $(cat "$WORK/$name.after" 2>/dev/null)"
  fi
  if [ "$(pane_flag "$name" alternate_on)" = 0 ]; then pass "$name: normal screen back"; else
    miss "$name: still on the alternate screen"
  fi
  if [ "$(pane_flag "$name" cursor_flag)" = 1 ]; then pass "$name: cursor shown"; else
    miss "$name: cursor hidden"
  fi
  expect_screen "$name" "BEFORE-$name" "$name: the shell's screen is back"
}
