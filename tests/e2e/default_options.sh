#!/usr/bin/env bash
# Default options from QUIRE reach the programs: taken before the command
# line's own words, refused with a usage error that names the variable.
PANE=unused
source "$(dirname "$0")/e2e_lib.bash"

# Runs "$@" with standard input from /dev/null; sets code, out and err.
run() {
  code=0
  "$@" </dev/null >"$WORK/out" 2>"$WORK/err" || code=$?
  out=$(cat "$WORK/out")
  err=$(cat "$WORK/err")
}

run env QUIRE="'--version'" "$BUILD/quire"
[ "$code" = 0 ] || fail "QUIRE=--version ended with $code"
[[ $out =~ ^quire\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "QUIRE=--version printed '$out'"

# The command line has the last word: help wins over version either way.
run env QUIRE="-V" "$BUILD/quire" --help
[[ $out == "Usage: quire [SCHEME]"* ]] || fail "QUIRE=-V with --help printed '$out'"

# No shell: a command substitution is one word, refused, never run.
run env QUIRE="\$(touch $WORK/ran)" "$BUILD/quire"
[ "$code" = 2 ] || fail "QUIRE with \$(...) ended with $code, not 2"
[ ! -e "$WORK/ran" ] || fail "QUIRE's value was run by a shell"
[[ $err == "quire: '\$(touch' is not an option in QUIRE"$'\n'"Try 'quire --help' for more information." ]] ||
  fail "QUIRE with \$(...) said '$err'"

run env QUIRE="-x" "$BUILD/quire" -V
[ "$code" = 2 ] || fail "QUIRE=-x ended with $code, not 2"
[[ $err == "quire: unknown option '-x' in QUIRE"* ]] || fail "QUIRE=-x said '$err'"

# Unset or empty, the variable changes nothing: plain text into a file.
run env QUIRE= "$BUILD/quire"
[ "$code" = 0 ] || fail "QUIRE= ended with $code: $err"

echo "PASS default_options"
