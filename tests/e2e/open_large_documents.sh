#!/usr/bin/env bash
# Documents of any size in the whole reader, in tmux: a gigabyte of real
# text, a 3 GB file of text lines at its start and end with holes between,
# seq 1 5000000, a 1 MB single line, a megabyte of a changelog's shape, and a
# file cut short while it is read. Each opens on its first screen, End shows
# its last line, and a search finds the last line. Dev build only: under the
# sanitizers these sizes take minutes.
source "$(dirname "$0")/e2e_lib.bash"
if grep -q 'fsanitize' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  echo "open_large_documents: SKIP under the sanitizers"
  exit 77
fi
Q="$BUILD/quire"

# NAME FILE FIRST LAST [OPTIONS...]: FIRST on the first screen, LAST after
# End, and again after a search for it from the top.
open_whole() {
  local name=$1 file=$2 first=$3 last=$4
  shift 4
  start_pane "$name" "$Q" "$@" "$file"
  wait_for "$name" "$first" && pass "$name: the first screen" ||
    fail "$name: no first screen: $(screen_of "$name" | head -3)"
  t send-keys -t "=$name:" End
  wait_for "$name" "$last" && pass "$name: End shows the last line" ||
    miss "$name: End: $(screen_of "$name" | tail -3)"
  t send-keys -t "=$name:" Home
  wait_for "$name" "$first" || miss "$name: Home did not come back"
  t send-keys -t "=$name:" F
  wait_for "$name" "Text to find" || fail "$name: no search prompt"
  t send-keys -t "=$name:" "$last" Enter
  wait_for "$name" "or <L>ocal" && t send-keys -t "=$name:" Enter
  local found=""
  for _ in $(seq 1 400); do
    if screen_of "$name" | sed -n '2,24p' | grep -qF -- "$last"; then found=1; break; fi
    sleep 0.05
  done
  [ -n "$found" ] && pass "$name: a search finds the last line" ||
    miss "$name: search: $(screen_of "$name" | tail -3)"
  t send-keys -t "=$name:" q
  wait_end "$name" || fail "$name: the reader did not end"
  expect_restored "$name" 0
}

# A gigabyte of real text.
licence=/usr/share/common-licenses/GPL-3
[ -r "$licence" ] || { echo "open_large_documents: SKIP: no $licence"; exit 77; }
size=$(stat -c %s "$licence")
for _ in $(seq 1 $(((1 << 20) / size + 1))); do cat "$licence"; done >"$WORK/megabyte.txt"
for _ in $(seq 1 1024); do cat "$WORK/megabyte.txt"; done >"$WORK/gigabyte.txt"
echo "THE VERY LAST LINE of the gigabyte" >>"$WORK/gigabyte.txt"
open_whole gigabyte "$WORK/gigabyte.txt" "GNU GENERAL PUBLIC LICENSE" "THE VERY LAST LINE of the gigabyte"
# Its first screen comes before its lines are counted (the whole-reader
# tests hold the count to show that), with the share of the bytes shown so
# far, which is the line share once they are counted: recorded from the
# reader's start, the first screen's bar says 0% and nothing changes it
# until End, which waits for the count if need be and shows the last line.
t new-session -d -s gigafirst -x 80 -y 25 \
  "sleep 0.5; \"$Q\" \"$WORK/gigabyte.txt\"; tmux -L $SOCKET wait-for -S gigafirst; sleep 600"
t pipe-pane -t =gigafirst: -o "cat >'$WORK/gigafirst.out'"
wait_for gigafirst "GNU GENERAL PUBLIC LICENSE" || fail "gigafirst: no first screen"
t send-keys -t =gigafirst: End
wait_for gigafirst "THE VERY LAST LINE of the gigabyte" && pass "gigafirst: End at once shows the last line" ||
  miss "gigafirst: End: $(screen_of gigafirst | tail -3)"
wait_for gigafirst "100%" || miss "gigafirst: End: no 100%: $(screen_of gigafirst | tail -1)"
grep -a -q 'L:   *23   0%' "$WORK/gigafirst.out" &&
  pass "gigafirst: the first screen's share is known at once (0%)" ||
  miss "gigafirst: the first screen's bar: $(grep -a -o 'L: [^%]*%' "$WORK/gigafirst.out" | head -3)"
grep -a -q '?%' "$WORK/gigafirst.out" && miss "gigafirst: an unknown share was shown" ||
  pass "gigafirst: no unknown share"
t send-keys -t =gigafirst: q
timeout 10 tmux -L "$SOCKET" wait-for gigafirst || fail "gigafirst: the reader did not end"
rm -f "$WORK/gigabyte.txt"

# 3 GB with holes: text at the start and the end, zeros between, shown as
# visible escapes; --from text takes it as text without asking. Chopped
# (-S): wrapped, each 16 MB piece of zeros would be 400,000 rows.
{ echo "the first line of the holes"; echo "a second line"; } >"$WORK/holes.txt"
truncate -s 3G "$WORK/holes.txt"
printf '\nthe last line after the holes\n' >>"$WORK/holes.txt"
open_whole holes "$WORK/holes.txt" "the first line of the holes" "the last line after the holes" \
  --from text -S
start_pane holes_look "$Q" --from text "$WORK/holes.txt"
wait_for holes_look "^@^@^@^@" && pass "holes: runs of NUL bytes as visible escapes" ||
  miss "holes: $(screen_of holes_look | head -5)"
t send-keys -t =holes_look: q
wait_end holes_look || fail "holes: the reader did not end"
# A search back from the end through the holes runs a while: the bottom row
# says it searches, and Esc stops it with the view where it was, no message.
start_pane holes_back "$Q" --from text -S "$WORK/holes.txt"
wait_for holes_back "the first line of the holes" || fail "holes_back: no first screen"
t send-keys -t =holes_back: End
wait_for holes_back "the last line after the holes" || fail "holes_back: End"
t send-keys -t =holes_back: '?the first line' Enter
if wait_for holes_back "(Esc: stop)"; then
  pass "holes: a long search back says that it searches"
  t send-keys -t =holes_back: Escape
  for i in $(seq 1 100); do
    screen_of holes_back | grep -q "Searching" || break
    sleep 0.05
  done
  if screen_of holes_back | grep -q "the last line after the holes" &&
    ! screen_of holes_back | grep -q "not found\|the first line of the holes"; then
    pass "holes: Esc stops the search, the view stays"
  else
    miss "holes: after Esc: $(screen_of holes_back | tail -3)"
  fi
else
  miss "holes: no note while searching: $(screen_of holes_back | tail -2)"
fi
t send-keys -t =holes_back: q
wait_end holes_back || fail "holes_back: the reader did not end"
rm -f "$WORK/holes.txt"

seq 1 5000000 >"$WORK/seq.txt"
open_whole seq "$WORK/seq.txt" "1" "4999999"

# A 1 MB single line.
{ printf 'one line begins'; head -c 1048576 /dev/zero | tr '\0' 'w'; printf ' and ends here\n'; } \
  >"$WORK/oneline.txt"
start_pane oneline "$Q" "$WORK/oneline.txt"
wait_for oneline "one line begins" && pass "oneline: the first screen" ||
  fail "oneline: no first screen"
t send-keys -t =oneline: End F
wait_for oneline "Text to find" || miss "oneline: no search prompt after End"
t send-keys -t =oneline: "and ends here" Enter
wait_for oneline "or <L>ocal" && t send-keys -t =oneline: Enter
sleep 0.5
t send-keys -t =oneline: Escape q
sleep 0.3
t send-keys -t =oneline: q
wait_end oneline || fail "oneline: the reader did not end"
expect_restored oneline 0
"$Q" "$WORK/oneline.txt" | cmp -s - "$WORK/oneline.txt" && pass "oneline: kept whole" ||
  miss "oneline: the line is not kept whole"

# A changelog's shape: headings, indented paragraphs and bullets, 900 KB,
# plain and compressed.
for v in $(seq 300 -1 1); do
  echo "CHANGES WITH $v:"
  echo
  for i in $(seq 1 8); do
    echo "        * The change $i of release $v is described in a paragraph that runs"
    echo "          over a few lines, as a changelog of a large project has them, with"
    echo "          options such as --option-$i and a few names of files."
    echo
  done
done >"$WORK/NEWS"
echo "the end of the NEWS" >>"$WORK/NEWS"
open_whole news "$WORK/NEWS" "CHANGES WITH 300:" "the end of the NEWS"
gzip -c "$WORK/NEWS" >"$WORK/NEWS.gz"
open_whole news_gz "$WORK/NEWS.gz" "CHANGES WITH 300:" "the end of the NEWS"

# A file cut short while it is shown: what is gone reads as zeros, never a
# crash.
seq 1 20000000 >"$WORK/shrinks.txt"
start_pane shrinks "$Q" "$WORK/shrinks.txt"
wait_for shrinks "1" || fail "shrinks: no first screen"
# Cut once its lines are counted (the share is known): a cut while they are
# counted is the store's own test.
wait_for shrinks " 0% " || fail "shrinks: the lines were not counted"
truncate -s 1000 "$WORK/shrinks.txt"
t send-keys -t =shrinks: End
sleep 0.5
t send-keys -t =shrinks: F
wait_for shrinks "Text to find" || miss "shrinks: the reader did not answer after the cut"
t send-keys -t =shrinks: "19999999" Enter
wait_for shrinks "or <L>ocal" && t send-keys -t =shrinks: Enter
sleep 1
# Esc alone (Esc and q together would read as Alt+Q) stops the search; once
# the bottom row no longer says it is searching (nor that the search was
# unsuccessful, when it ended just before the Esc: a key ends that message),
# q quits, or y answers the quit question when the search had ended before
# the Esc came.
t send-keys -t =shrinks: Escape
for i in $(seq 1 300); do
  screen_of shrinks | grep -q "Searching\|unsuccessful" || break
  sleep 0.1
done
# A q that came while the search's message paused may be lost, and an Esc
# that came after the search ended asks to quit: q again, or y to the
# question, until the reader has ended.
for i in $(seq 1 30); do
  [ -f "$WORK/shrinks.rc" ] && break
  if screen_of shrinks | grep -q "Quit?"; then
    t send-keys -t =shrinks: y
  else
    t send-keys -t =shrinks: q
  fi
  sleep 2
done
# The search that Esc ends reads what is left of the file in 16 MB pieces of
# zeros, which takes a while on a busy machine: the end is waited for longer
# than usual, since the point is that it comes, not how soon.
timeout 60 tmux -L "$SOCKET" wait-for shrinks || fail "shrinks: the reader did not end"
expect_restored shrinks 0

# A large compressed plain text opens as a pipe does: its first screen once
# its first lines are decompressed, the info window saying the rest is still
# coming (read whole first, it would never say so), and End, pressed until
# the whole has come, shows its last line.
awk 'BEGIN { for (i = 0; i < 10000000; i++) print "a line of the compressed text" }' >"$WORK/packed.txt"
echo "THE LAST LINE of the compressed text" >>"$WORK/packed.txt"
gzip -1 -c "$WORK/packed.txt" >"$WORK/packed.gz"
rm -f "$WORK/packed.txt"
start_pane packed "$Q" "$WORK/packed.gz"
wait_for packed "a line of the compressed text" && pass "packed: the first screen" ||
  fail "packed: no first screen: $(screen_of packed | head -3)"
t send-keys -t =packed: i
wait_for packed "still coming" && pass "packed: the info window says the rest is still coming" ||
  miss "packed: info: $(screen_of packed | sed -n 5,15p)"
wait_for packed "read through gzip" || miss "packed: the info window does not name gzip"
t send-keys -t =packed: Escape
found=""
for _ in $(seq 1 60); do
  t send-keys -t =packed: End
  if wait_for packed "THE LAST LINE of the compressed text"; then found=1; break; fi
done
[ -n "$found" ] && pass "packed: End shows the last line" ||
  miss "packed: End: $(screen_of packed | tail -3)"
t send-keys -t =packed: q
wait_end packed || fail "packed: the reader did not end"
expect_restored packed 0
rm -f "$WORK/packed.gz"

finish
