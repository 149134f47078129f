#!/usr/bin/env bash
# A book bound before documents came shows exactly what it showed: the
# manuscript image that the binder wrote then (its size and CRC-32 recorded
# then, and the current binder writes the same bytes), bound as the binder
# wrote books then (the reader, the image, the trailer "QUIREIMG" of
# version 1), opens on its menu, its text and its info window cell for cell
# and colour for colour as the reader of that time drew them in tmux.
PANE=old
source "$(dirname "$0")/e2e_lib.bash"
command -v python3 >/dev/null || fail "python3 is needed to write the book's trailer"

cat >"$WORK/log.qsrc" <<'EOF'
@title Harbour Log
@margin 2
@scheme 3
@menu-colours 2
@heading The harbour log, 1926
@info Kept by the harbour master.
@section Arrivals
{b}Arrivals{/b}

The {i}Marguerite{/i} came in at dawn, {u}three days late{/u}.{~}
┌──────────┬───────┐
│ Ship     │ Tons  │
├──────────┼───────┤
│ Café Noë │ 1,200 │
└──────────┴───────┘
Prices: ½ crown, 25°, ±3, α ß π.
@section Departures
{b}Departures{/b}

The {b}Northern Star{/b} left for Bergen at noon.
EOF
"$BUILD/quire-bind" build "$WORK/log.qsrc" -o "$WORK/log.img" >/dev/null || fail "quire-bind build failed"

# The image as the binder before documents wrote it for this source.
read -r size crc < <(python3 -c 'import sys, zlib; d = open(sys.argv[1], "rb").read(); print(len(d), zlib.crc32(d))' "$WORK/log.img")
[ "$size $crc" = "424786 585214365" ] || fail "the image is not the one binders wrote before documents: $size bytes, CRC-32 $crc"

# The book as binders wrote it then: the reader, the image, a 32-byte trailer.
python3 - "$BUILD/quire-reader" "$WORK/log.img" "$WORK/book" <<'EOF'
import struct, sys, zlib
reader = open(sys.argv[1], "rb").read()
image = open(sys.argv[2], "rb").read()
trailer = b"QUIREIMG" + struct.pack("<QQII", len(reader), len(image), zlib.crc32(image), 1)
open(sys.argv[3], "wb").write(reader + image + trailer)
EOF
chmod +x "$WORK/book"

# expect_same_screen FILE WHAT: the pane, escapes written as \e, equals FILE
# (waits up to 5 s for it).
expect_same_screen() {
  local i
  for i in $(seq 1 100); do
    if screen_e | sed 's/\x1b/\\e/g' | cmp -s - "$1"; then pass "$2"; return 0; fi
    sleep 0.05
  done
  miss "$2: the screen differs from what the book showed before"
  diff <(screen_e | sed 's/\x1b/\\e/g') "$1" | sed 's/^/    | /'
}

cat >"$WORK/menu.screen" <<'EOF'
\e[38;5;248m\e[48;5;16m┌────────────────────────────\e[38;5;227mThe harbour log, 1926\e[38;5;248m─────────────────────────────┐
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                  \e[38;5;16m\e[48;5;37mArrivals  \e[38;5;248m\e[48;5;16m                                  │
│                                  Departures                                  │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                Use arrow keys or type letters:                               │
└──────────────────────────────────────────────────────────────────────────────┘
EOF
cat >"$WORK/text.screen" <<'EOF'
\e[38;5;16m\e[48;5;240mHarbour Log                          §-Arrivals                  <I>nfo, <M>enu
\e[38;5;248m\e[48;5;16m  \e[38;5;227mArrivals\e[39m

\e[38;5;248m  The \e[38;5;227mMarguerite\e[38;5;248m came in at dawn, \e[38;5;227mthree days late\e[38;5;248m.\e[39m
\e[38;5;248m  ┌──────────┬───────┐\e[39m
\e[38;5;248m  │ Ship     │ Tons  │\e[39m
\e[38;5;248m  ├──────────┼───────┤\e[39m
\e[38;5;248m  │ Café Noë │ 1,200 │\e[39m
\e[38;5;248m  └──────────┴───────┘\e[39m
\e[38;5;248m  Prices: ½ crown, 25°, ±3, α ß π.\e[39m
\e[38;5;248m  \e[38;5;227mDepartures\e[39m

\e[38;5;248m  The \e[38;5;227mNorthern Star\e[38;5;248m left for Bergen at noon.\e[39m











\e[38;5;16m\e[48;5;240m L:   12 100% ↑/↓, PgUp/Dn,Hm,End, <F>ind, <R>epeat, <P>rint, <T>o file, <Q>uit
EOF
cat >"$WORK/info.screen" <<'EOF'
\e[38;5;16m\e[48;5;240mHarbour Log                          §-Arrivals                  <I>nfo, <M>enu
\e[38;5;248m\e[48;5;16m  \e[38;5;227mArrivals\e[39m

\e[38;5;248m  The \e[38;5;227mMarguerite\e[38;5;248m came in at dawn, \e[38;5;227mthree days late\e[38;5;248m.\e[39m
\e[38;5;248m  ┌──────────┬───────┐\e[39m
\e[38;5;248m  │ Shi\e[38;5;231m\e[48;5;19m ┌─────────────────────────────────────────────────────────────┐ \e[39m\e[48;5;16m
\e[38;5;248m  ├────\e[38;5;231m\e[48;5;19m │                                                             │ \e[39m\e[48;5;16m
\e[38;5;248m  │ Caf\e[38;5;231m\e[48;5;19m │                 Kept by the harbour master.                 │ \e[39m\e[48;5;16m
\e[38;5;248m  └────\e[38;5;231m\e[48;5;19m │                                                             │ \e[39m\e[48;5;16m
\e[38;5;248m  Price\e[38;5;231m\e[48;5;19m │                                                             │ \e[39m\e[48;5;16m
\e[38;5;248m  \e[38;5;227mDepar\e[38;5;231m\e[48;5;19m │                                                             │ \e[39m\e[48;5;16m
       \e[38;5;231m\e[48;5;19m │                                                             │
\e[38;5;248m\e[48;5;16m  The \e[38;5;227mN\e[38;5;231m\e[48;5;19m │                                                             │ \e[39m\e[48;5;16m
       \e[38;5;231m\e[48;5;19m │                                                             │
\e[39m\e[48;5;16m       \e[38;5;231m\e[48;5;19m │                                                             │
\e[39m\e[48;5;16m       \e[38;5;231m\e[48;5;19m │                                                             │
\e[39m\e[48;5;16m       \e[38;5;231m\e[48;5;19m │                                                             │
\e[39m\e[48;5;16m       \e[38;5;231m\e[48;5;19m │                                                             │
\e[39m\e[48;5;16m       \e[38;5;231m\e[48;5;19m │                                                             │
\e[39m\e[48;5;16m       \e[38;5;231m\e[48;5;19m └─────────────────────────────────────────────────────────────┘




\e[38;5;16m\e[48;5;240m L:   12 100% ↑/↓, PgUp/Dn,Hm,End, <F>ind, <R>epeat, <P>rint, <T>o file, <Q>uit
EOF

tmux -L "$SOCKET" -f /dev/null new-session -d -s old -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; $WORK/book; echo \"exit=\$?\"; sleep 60"
expect_same_screen "$WORK/menu.screen" "the menu as it was"
keys Enter
expect_same_screen "$WORK/text.screen" "the first section as it was"
keys i
expect_same_screen "$WORK/info.screen" "the info window as it was"
keys Escape
wait_row 11 '^  Departures *$'
keys q
expect_exit 0

finish
