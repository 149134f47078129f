#!/usr/bin/env bash
# The programs' command line and their output into pipes and files: the
# options with their streams and exit codes, for quire and a bound book, and
# a small manuscript written as plain text byte for byte.
PANE=unused
source "$(dirname "$0")/e2e_lib.bash"

# A small manuscript: styles, a hidden mark, box drawing, a tab, a margin.
cat >"$WORK/small.qsrc" <<'SRC'
@title Small
@margin 2
@compress on
{b}Bold{/b}, {i}italic{/i} and {u}under{/u}lined.

Hid{~}den mark
┌──┐
│ab│
└──┘
a	b
SRC
"$BUILD/quire-bind" bind "$WORK/small.qsrc" --reader "$BUILD/quire-reader" -o "$WORK/book" \
  >/dev/null || fail "quire-bind bind failed"
printf '  Bold, italic and underlined.\n\n  Hidden mark\n  ┌──┐\n  │ab│\n  └──┘\n  a        b\n' \
  >"$WORK/want"

# Runs "$@" with standard input from /dev/null; sets code, out and err.
run() {
  code=0
  "$@" </dev/null >"$WORK/out" 2>"$WORK/err" || code=$?
  out=$(cat "$WORK/out")
  err=$(cat "$WORK/err")
}

for prog in "$BUILD/quire" "$WORK/book"; do
  name=$(basename "$prog")
  for opt in -h --help; do
    run "$prog" "$opt"
    [ "$code" = 0 ] || fail "$name $opt ended with $code"
    [[ $out == "Usage: $name [SCHEME]"* ]] || fail "$name $opt printed '$out'"
    [ -z "$err" ] || fail "$name $opt wrote on standard error: $err"
  done
  for opt in -V --version; do
    run "$prog" "$opt"
    [ "$code" = 0 ] || fail "$name $opt ended with $code"
    [[ $out =~ ^$name( \(quire reader\))?\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$name $opt printed '$out'"
    [ -z "$err" ] || fail "$name $opt wrote on standard error: $err"
  done
  for opt in -x --colour -hx; do
    run "$prog" "$opt"
    [ "$code" = 2 ] || fail "$name $opt ended with $code, not 2"
    [ -z "$out" ] || fail "$name $opt wrote on standard output: $out"
    [[ $err == "$name: unknown option '"*"'"$'\n'"Try '$name --help' for more information." ]] ||
      fail "$name $opt said '$err'"
  done
done

# Plain text into a file and into a pipe, the scheme parameter ignored.
for args in "" "7" "-- 3"; do
  # shellcheck disable=SC2086
  run "$WORK/book" $args
  [ "$code" = 0 ] || fail "into a file ($args) the book ended with $code: $err"
  cmp -s "$WORK/out" "$WORK/want" || fail "into a file ($args): $(od -c "$WORK/out" | head)"
  [ -z "$err" ] || fail "into a file the book said '$err'"
done
code=0
"$WORK/book" </dev/null 2>"$WORK/err" | cat >"$WORK/piped" || code=$?
[ "$code" = 0 ] || fail "into a pipe the book ended with $code"
cmp -s "$WORK/piped" "$WORK/want" || fail "into a pipe: $(od -c "$WORK/piped" | head)"

# A full device is a write error, told, with exit code 1.
run_full() { code=0; "$WORK/book" </dev/null >/dev/full 2>"$WORK/err" || code=$?; }
run_full
[ "$code" = 1 ] || fail "into /dev/full the book ended with $code"
grep -q '^book: cannot write the text: ' "$WORK/err" || fail "into /dev/full: $(cat "$WORK/err")"

# The built-in guide comes out as text too, with no style code left in it.
"$BUILD/quire" </dev/null >"$WORK/guide.txt" || fail "quire into a file failed"
[ "$(wc -l <"$WORK/guide.txt")" -gt 100 ] || fail "the guide came out short"
if LC_ALL=C grep -q $'[\x03\x04\x05\x06\x10\x11\r]' "$WORK/guide.txt"; then
  fail "the guide's text holds style codes or CRs"
fi

echo "PASS command_line"
