#!/usr/bin/env bash
# The reader's own image: a reader without one, a damaged or truncated
# bound image, and a bad scheme parameter, each with its message and exit
# code and never a crash.
PANE=image
source "$(dirname "$0")/e2e_lib.bash"

printf '@title Image test\nOne line\n' >"$WORK/one.qsrc"
bind_book "$WORK/one.qsrc"

# Expects: the program $1 ends with code $2 and says $3 on standard error.
expect_refusal() {
  local code=0
  "$1" </dev/null >"$WORK/out" 2>"$WORK/err" || code=$?
  [ "$code" = "$2" ] || fail "$1 ended with $code, not $2: $(cat "$WORK/err")"
  grep -q -- "$3" "$WORK/err" || fail "$1 said '$(cat "$WORK/err")', not '$3'"
}

# No image bound in.
cp "$BUILD/quire-reader" "$WORK/plain"
expect_refusal "$WORK/plain" 1 '^plain: no manuscript is bound into this reader'

# One byte of the image changed: the checksum no longer holds.
cp "$WORK/book" "$WORK/flipped"
size=$(stat -c %s "$WORK/flipped")
pos=$((size - 32 - 1000))
printf '\x55' | dd of="$WORK/flipped" bs=1 seek="$pos" conv=notrunc status=none
expect_refusal "$WORK/flipped" 1 '^flipped: the bound manuscript is damaged: '

# Cut short inside the trailer, then with the trailer but part of the image gone.
head -c $((size - 5)) "$WORK/book" >"$WORK/short"
chmod +x "$WORK/short"
code=0
"$WORK/short" </dev/null >/dev/null 2>"$WORK/err" || code=$?
[ "$code" = 1 ] || fail "a truncated reader ended with $code"
grep -q -- '^short: ' "$WORK/err" || fail "a truncated reader said '$(cat "$WORK/err")'"

{ head -c $((size - 32 - 4096)) "$WORK/book"; tail -c 32 "$WORK/book"; } >"$WORK/holed"
chmod +x "$WORK/holed"
expect_refusal "$WORK/holed" 1 '^holed: the bound manuscript is damaged: '

# Standard output not a terminal: the text, not a garbled screen.
code=0
"$WORK/book" </dev/null >"$WORK/out" 2>"$WORK/err" || code=$?
[ "$code" = 0 ] || fail "into a file the reader ended with $code: $(cat "$WORK/err")"
[ "$(cat "$WORK/out")" = "One line" ] || fail "into a file the reader wrote '$(cat "$WORK/out")'"
[ ! -s "$WORK/err" ] || fail "into a file the reader said '$(cat "$WORK/err")'"

# A bad scheme parameter: the message on the normal screen, exit code 0.
tmux -L "$SOCKET" -f /dev/null new-session -d -s image -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; $WORK/book 19; echo \"exit=\$?\"; sleep 60"
for _ in $(seq 1 100); do
  tmux -L "$SOCKET" capture-pane -p -t image | grep -q '^exit=' && break
  sleep 0.05
done
out=$(tmux -L "$SOCKET" capture-pane -p -t image)
echo "$out" | grep -q '^Valid colours 0\.\.18$' || fail "no scheme message: $out"
echo "$out" | grep -q '^exit=0$' || fail "the bad parameter did not end with 0: $out"

echo "PASS reader_image"
