# Shared helpers of the terminal end-to-end tests: a private tmux server on
# its own socket, a pane that runs a command through a wrapper recording the
# terminal modes and the exit code, and waits on the pane's contents.

set -u
: "${QUIRE_BUILD_DIR:?QUIRE_BUILD_DIR must name the build directory}"
DEMO="$QUIRE_BUILD_DIR/tests/terminal_demo"
[ -x "$DEMO" ] || { echo "missing $DEMO (build the terminal_demo target)"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset NO_COLOR ESCDELAY

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quire-e2e.XXXXXX")
SOCKET="quire-e2e-$$-$RANDOM"
FAILURES=0

cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCKET"
  rm -rf "$WORK"
}
trap cleanup EXIT

cat >"$WORK/tmux.conf" <<'CONF'
set -g default-terminal tmux-256color
set -g escape-time 0
set -g remain-on-exit on
set -g default-size 80x25
CONF

t() { tmux -L "$SOCKET" -f "$WORK/tmux.conf" "$@"; }

fail() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
}
pass() { echo "ok: $*"; }

# start_pane NAME COMMAND...: a new session NAME of 80x25 (or PANE_COLS x
# PANE_ROWS) whose one pane runs the wrapper: it
# prints a marker on the normal screen, keeps `stty -g`, runs the command
# (its process id in NAME.pid) and keeps its exit code and `stty -g` again,
# then signals NAME.
start_pane() {
  local name=$1
  shift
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

screen_of() { t capture-pane -p -t "=$1:" 2>/dev/null; }
colours_of() { t capture-pane -p -e -t "=$1:"; }
signal_demo() { kill -"$2" "$(cat "$WORK/$1.pid")"; }  # NAME SIGNAL
pane_flag() { t display-message -p -t "=$1:" "#{$2}"; }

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
    fail "$3: the screen lacks '$2'"
    screen_of "$1" | sed 's/^/    | /'
  fi
}

expect_colour() {  # NAME SEQUENCE WHAT
  if colours_of "$1" | grep -qF -- "$2"; then pass "$3"; else
    fail "$3: no '$2' in the coloured capture"
  fi
}

# expect_restored NAME RC: exit code, terminal modes, normal screen, cursor.
expect_restored() {
  local name=$1 want_rc=$2
  local rc
  rc=$(cat "$WORK/$name.rc" 2>/dev/null)
  [ "$rc" = "$want_rc" ] && pass "$name: exit code $rc" || fail "$name: exit code '$rc', wanted $want_rc"
  if cmp -s "$WORK/$name.before" "$WORK/$name.after"; then pass "$name: stty modes unchanged"; else
    fail "$name: stty modes changed: $(cat "$WORK/$name.before") -> $(cat "$WORK/$name.after")"
  fi
  [ "$(pane_flag "$name" alternate_on)" = 0 ] && pass "$name: normal screen back" ||
    fail "$name: still on the alternate screen"
  [ "$(pane_flag "$name" cursor_flag)" = 1 ] && pass "$name: cursor shown" ||
    fail "$name: cursor hidden"
  expect_screen "$name" "BEFORE-$name" "$name: the shell's screen is back"
}

finish() {
  if [ "$FAILURES" -gt 0 ]; then
    echo "$FAILURES check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
