#!/usr/bin/env bash
# Messages of quire that quote its input (a source line, a file name, a word
# of the command line, its own name) show control bytes as visible escapes:
# nothing a document or a name holds reaches the terminal raw.
PANE=unused
source "$(dirname "$0")/e2e_lib.bash"

ESC=$'\033'
BEL=$'\a'

# Runs "$@" (standard input from $input) and checks that standard error
# holds the message $want with no control byte but the line end.
expect_message() {
  local want=$1 code=0
  shift
  "$@" <"$input" >/dev/null 2>"$WORK/err" || code=$?
  [ "$code" != 0 ] || fail "$* ended with 0"
  if LC_ALL=C grep -q "[$(printf '\001-\011\013-\037\177')]" "$WORK/err"; then
    fail "$* wrote a raw control byte: $(od -c "$WORK/err" | head -5)"
  fi
  grep -qF -- "$want" "$WORK/err" || fail "$* said '$(cat "$WORK/err")', not '$want'"
}

# The source's error message quotes the line that has the fault.
printf '@title T\n@section\nbody {\033]0;EVIL\007x}\n' >"$WORK/evil.qsrc"
input="$WORK/evil.qsrc"
expect_message 'unknown markup "{\x1b]0;EVIL\x07x}"' "$BUILD/quire"
input=/dev/null
expect_message 'unknown markup "{\x1b]0;EVIL\x07x}"' "$BUILD/quire" "$WORK/evil.qsrc"

# A file name with ESC and BEL, missing and present.
expect_message 'no\x1b]0;EVIL\x07such: ' "$BUILD/quire" "no${ESC}]0;EVIL${BEL}such"
cp "$WORK/evil.qsrc" "$WORK/na${ESC}[2Jme.qsrc"
expect_message 'na\x1b[2Jme.qsrc:3: ' "$BUILD/quire" "$WORK/na${ESC}[2Jme.qsrc"

# An unknown option, and the program's own name when a link names it so.
expect_message "unknown option '--x\\x1b]0;EVIL\\x07'" "$BUILD/quire" "--x${ESC}]0;EVIL${BEL}"
ln -s "$(cd "$BUILD" && pwd)/quire" "$WORK/qu${ESC}[31mire"
expect_message "qu\\x1b[31mire: unknown option '-x'" "$WORK/qu${ESC}[31mire" -x
expect_message "qu\\x1b[31mire: " "$WORK/qu${ESC}[31mire" "$WORK/missing"

echo "PASS"
