#!/usr/bin/env bash
# A book bound with the reader beside quire-bind can be handed out: it needs
# no C++ run-time library of this machine, carries no symbols or debug
# information, and runs.
PANE=handout
source "$(dirname "$0")/e2e_lib.bash"

# A debug or sanitizer build keeps its symbols and its run-time libraries.
if grep -q '^CMAKE_BUILD_TYPE:STRING=Debug$' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  echo "skipped: a debug build binds an unstripped reader"
  exit 77
fi

printf '@title Handout test\nA line to hand out\n' >"$WORK/one.qsrc"
# No --reader: the binder takes the one beside it.
"$BUILD/quire-bind" bind "$WORK/one.qsrc" -o "$WORK/book" >/dev/null || fail "bind failed"

libraries=$(ldd "$WORK/book") || fail "ldd cannot read the book"
if grep -E 'libstdc\+\+|libgcc_s' <<<"$libraries"; then
  fail "the book needs the C++ run-time: $libraries"
fi
grep -q 'libc\.so' <<<"$libraries" || fail "ldd lists no C library: $libraries"

sections=$(readelf -S -W "$WORK/book") || fail "readelf cannot read the book"
if grep -E '\.symtab|\.debug_' <<<"$sections"; then fail "the book is not stripped"; fi

tmux -L "$SOCKET" new-session -d -s "$PANE" -x 80 -y 25 \
  "env TERM=xterm-256color '$WORK/book'; echo exit=\$?; sleep 30"
wait_row 2 "A line to hand out"
keys q
expect_exit 0
