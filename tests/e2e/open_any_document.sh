#!/usr/bin/env bash
# Documents of every kind opened by the whole reader: each compressed format
# (by content, opened as the format inside), Markdown on standard input, a
# .1 file that is plain text, coloured git output, a binary file's question,
# and standard input that runs memory out under an address-space limit.
source "$(dirname "$0")/e2e_lib.bash"
Q="$BUILD/quire"

cat >"$WORK/README.md" <<'MD'
# A heading

Some text with a [link](https://example.org) and `code`.

- one item
- another item

```
a code block
```
MD
"$Q" "$WORK/README.md" | cat >"$WORK/readme.out"
grep -q '^# A heading' "$WORK/readme.out" && fail "README.md was not laid out as Markdown"

# Each compression, named as such and opened as the format inside it; and
# told by its content under a name that says nothing.
for tool in gzip bzip2 xz zstd; do
  case $tool in gzip) ext=gz ;; bzip2) ext=bz2 ;; xz) ext=xz ;; zstd) ext=zst ;; esac
  "$tool" -c "$WORK/README.md" >"$WORK/README.md.$ext" 2>/dev/null
  if "$Q" "$WORK/README.md.$ext" | cmp -s - "$WORK/readme.out"; then
    pass "README.md.$ext opens as Markdown"
  else
    miss "README.md.$ext: $("$Q" "$WORK/README.md.$ext" 2>&1 | head -3)"
  fi
  cp "$WORK/README.md.$ext" "$WORK/packed-$ext"
  if "$Q" "$WORK/packed-$ext" | cmp -s - "$WORK/README.md"; then
    pass "$tool told by content: its text as plain text"
  else
    miss "$tool by content: $("$Q" "$WORK/packed-$ext" 2>&1 | head -3)"
  fi
done
# A damaged stream is an error message, never a crash.
head -c 60 "$WORK/README.md.xz" >"$WORK/cut.xz"
out=$("$Q" "$WORK/cut.xz" 2>&1 >/dev/null) && miss "a cut xz stream succeeded" ||
  { [ -n "$out" ] && pass "a cut xz stream: $out" || miss "a cut xz stream: no message"; }

# Markdown on standard input, told by its syntax.
if cat "$WORK/README.md" | "$Q" | cmp -s - "$WORK/readme.out"; then
  pass "Markdown on standard input"
else
  miss "Markdown on standard input: $(cat "$WORK/README.md" | "$Q" | head -3)"
fi

# A licence named .1 is plain text: every line as it stands.
printf 'GNU LESSER GENERAL PUBLIC LICENSE\n   Version 2.1, February 1999\n\nNAME is no header\n' \
  >"$WORK/LGPL-2.1.1"
"$Q" "$WORK/LGPL-2.1.1" | cmp -s - "$WORK/LGPL-2.1.1" && pass "a .1 file that is plain text" ||
  miss "the .1 licence: $("$Q" "$WORK/LGPL-2.1.1" | head -3)"

# Coloured git output: plain text with its colours, in tmux.
git -C "$WORK" init -q repo
printf 'first\n' >"$WORK/repo/file"
git -C "$WORK/repo" add file
git -C "$WORK/repo" -c user.name=T -c user.email=t@e commit -qm 'the commit'
printf 'second\n' >>"$WORK/repo/file"
git -C "$WORK/repo" -c user.name=T -c user.email=t@e commit -qam 'a change'
git -C "$WORK/repo" show --color=always >"$WORK/git.out"
start_pane git bash -c "cat '$WORK/git.out' | '$Q'"
wait_for git "+second" || fail "the git output did not appear"
expect_screen git "a change" "git show: the commit message"
expect_colour git $'\e[32m' "git show: the added line in green"
expect_colour git $'+second' "git show: the added line as it stands"
if screen_of git | grep -q 'User Commands\|NAME'; then miss "git show read as a manual page"; fi
t send-keys -t =git: q
wait_end git || fail "the git reader did not end"
expect_restored git 0

# A binary file asks first; N ends, Y shows it with its NUL bytes visible.
printf 'text\0\0\0more text\n' >"$WORK/data.bin"
start_pane bin "$Q" "$WORK/data.bin"
wait_for bin "binary file: show anyway? (Y/N)" && pass "the binary question" ||
  fail "no binary question"
t send-keys -t =bin: n
wait_end bin || fail "N did not end the reader"
expect_restored bin 0
start_pane bin2 "$Q" "$WORK/data.bin"
wait_for bin2 "(Y/N)" || fail "no binary question"
t send-keys -t =bin2: y
wait_for bin2 'text^@^@^@more text' && pass "Y shows NUL bytes as visible escapes" ||
  miss "Y: $(screen_of bin2 | head -4)"
t send-keys -t =bin2: q
wait_end bin2 || fail "the binary reader did not end"
start_pane bin3 "$Q" --from text "$WORK/data.bin"
wait_for bin3 'text^@^@^@more text' && pass "--from text skips the question" ||
  miss "--from text: $(screen_of bin3 | head -4)"
t send-keys -t =bin3: q
wait_end bin3 || fail "the --from text reader did not end"

# Endless standard input under an address-space limit: a message, the
# terminal as it was. (A sanitizer build cannot start under such a limit:
# its shadow memory alone is larger.)
if ! grep -q 'fsanitize' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  start_pane endless bash -c "ulimit -v 300000; yes 'endless input' | '$Q'"
  wait_end endless || fail "the endless input did not end"
  expect_restored endless 1
  expect_screen endless "standard input: memory ran out after" "out of memory is a message"
fi

# A slow pipe shows its first line before its writer ends; the info window
# says more is coming, and the next line is added when it comes.
start_pane slow bash -c "(echo 'the first line'; sleep 2; echo 'the line that came later'; sleep 3) | '$Q'"
wait_for slow "the first line" && pass "a slow pipe's first line before its writer ends" ||
  fail "slow pipe: $(screen_of slow | head -3)"
t send-keys -t =slow: i
wait_for slow "still coming" && pass "the info window says the input is still coming" ||
  miss "slow pipe info: $(screen_of slow | sed -n 5,15p)"
t send-keys -t =slow: Escape
wait_for slow "the line that came later" && pass "a line added while reading" ||
  miss "slow pipe, the later line: $(screen_of slow | head -4)"
t send-keys -t =slow: q
wait_end slow || fail "the slow pipe's reader did not end"
expect_restored slow 0

# A pipe that sends nothing at first still gets a screen: an empty pane
# whose info window says more is coming, and the line when it comes. Binary
# data that comes late asks inside the reader before it shows.
start_pane silent bash -c "(sleep 3; echo 'the late line'; sleep 3) | '$Q'"
wait_for silent "standard input" || fail "silent pipe: $(screen_of silent | head -3)"
if screen_of silent | grep -q 'the late line'; then
  miss "the silent pipe's screen came only with its first byte"
else
  pass "a silent pipe gets a screen before its first byte"
fi
t send-keys -t =silent: i
wait_for silent "still coming" || miss "silent pipe info: $(screen_of silent | sed -n 5,15p)"
t send-keys -t =silent: Escape
wait_for silent "the late line" && pass "the silent pipe's line shows when it comes" ||
  miss "silent pipe, the late line: $(screen_of silent | head -4)"
t send-keys -t =silent: q
wait_end silent || fail "the silent pipe's reader did not end"
expect_restored silent 0
start_pane silentbin bash -c "(sleep 1; printf 'ab\\0cd\\n'; sleep 3) | '$Q'"
wait_for silentbin "binary file: show anyway? (Y/N)" &&
  pass "binary data that comes late asks in the reader" ||
  fail "no binary question for late binary data: $(screen_of silentbin | head -4)"
screen_of silentbin | grep -q 'ab^@cd' && miss "late binary data shown before the question"
t send-keys -t =silentbin: n
wait_end silentbin || fail "N did not end the reader on late binary data"
expect_restored silentbin 0

# Following a file that grows: +F at its end, lines added as they come;
# Esc stops following without a question, Alt+F follows again.
seq 1 100 >"$WORK/grows.txt"
start_pane follow "$Q" +F "$WORK/grows.txt"
wait_for follow "100" || fail "follow: no first screen"
echo "grown line 101" >>"$WORK/grows.txt"
wait_for follow "grown line 101" && pass "+F follows a file that grows" ||
  miss "+F: $(screen_of follow | tail -3)"
t send-keys -t =follow: Escape
sleep 0.3
if screen_of follow | grep -q "Quit?"; then miss "Esc asked a question while following"; else
  pass "Esc stops following before it asks anything"; fi
echo "grown line 102" >>"$WORK/grows.txt"
sleep 0.5
if screen_of follow | grep -q "grown line 102"; then miss "still following after Esc"; else
  pass "not following after Esc"; fi
t send-keys -t =follow: M-f
wait_for follow "grown line 102" && pass "Alt+F follows again" ||
  miss "Alt+F: $(screen_of follow | tail -3)"
t send-keys -t =follow: Up
echo "grown line 103" >>"$WORK/grows.txt"
sleep 0.5
if screen_of follow | grep -q "grown line 103"; then miss "a movement key did not stop following"; else
  pass "a movement key stops following"; fi
t send-keys -t =follow: q
wait_end follow || fail "the following reader did not end"
expect_restored follow 0

# A pipe closed early (its writer killed): what came is shown.
start_pane early bash -c "(printf 'came before\\n'; kill -9 \$BASHPID) | '$Q'"
wait_for early "came before" && pass "a pipe closed early shows what came" ||
  miss "pipe closed early: $(screen_of early | head -3)"
t send-keys -t =early: q
wait_end early || fail "the early-closed reader did not end"
expect_restored early 0

finish
