#!/usr/bin/env bash
# Documents in and out in tmux: a Cyrillic Markdown file saved whole with T
# (the file compared byte for byte, the tilde and a byte that is not UTF-8
# kept); a formatted manual page in German piped in with its bold and
# underlined words; `git log --color=always` piped in with its colours.
PANE=doc
source "$(dirname "$0")/e2e_lib.bash"

# --- T of a Cyrillic document -------------------------------------------
printf '# Привет мир\n\nЭто **жирный** текст и `cd ~/src && make`, байт \xff.\n' >"$WORK/привет.md"
# The laid-out document as T must write it: UTF-8, LF line ends, behind the
# margin of 2, the style marks left out, the byte written back as it came.
printf '  Привет мир\n  ══════════\n\n  Это жирный текст и cd ~/src && make, байт \xff.\n' >"$WORK/want.txt"

tmux -L "$SOCKET" -f /dev/null new-session -d -s doc -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; $BUILD/quire '$WORK/привет.md'; echo \"exit=\$?\"; sleep 60"
wait_row 2 '^  Привет мир *$'
wait_row 5 '^  Это жирный текст и cd ~/src && make, байт \\xFF\. *$'
keys t
wait_row 25 '<W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S'
keys w
wait_row 25 '^ Filename to send to:'
keys -l "$WORK/saved.txt"
keys Enter
for _ in $(seq 1 100); do
  [ "$(stat -c %s "$WORK/saved.txt" 2>/dev/null || echo 0)" -ge "$(stat -c %s "$WORK/want.txt")" ] && break
  sleep 0.05
done
if cmp "$WORK/want.txt" "$WORK/saved.txt"; then pass "T wrote the Cyrillic document byte for byte"; else
  miss "T's file differs: $(od -c "$WORK/saved.txt" | head -8)"
fi
keys q
expect_exit 0
tmux -L "$SOCKET" kill-session -t doc

# --- a manual page in another language ---------------------------------
# A German page that a package installed, formatted by man with its
# overstrike kept; without one, a small page of our own formatted by groff.
page=""
for candidate in apropos man dpkg ls; do
  if [ -n "$(man -L de -w "$candidate" 2>/dev/null | grep '/de/')" ]; then page=$candidate; break; fi
done
if [ -n "$page" ]; then
  MANWIDTH=80 man -L de "$page" 2>/dev/null >"$WORK/page.txt"
  feed="MAN_KEEP_FORMATTING=1 MANWIDTH=80 man -L de $page"
elif command -v groff >/dev/null; then
  cat >"$WORK/gruss.1" <<'EOF'
.TH GRUSS 1 2026-12-24 "gruss 1.0" "Benutzerbefehle"
.SH BEZEICHNUNG
gruss \- grüßt die Welt
.SH ÜBERSICHT
.B gruss
.RI [ Größe ]
.SH BESCHREIBUNG
.B gruss
schreibt einen Gruß in der angegebenen
.IR Größe .
EOF
  feed="groff -k -Tutf8 -man -P-c $WORK/gruss.1"
  groff -k -Tutf8 -man -P-c -P-b -P-u "$WORK/gruss.1" >"$WORK/page.txt" 2>/dev/null
else
  echo "skipped the manual page: no German page installed and no groff to format one"
  feed=""
fi
if [ -n "$feed" ]; then
  tmux -L "$SOCKET" -f /dev/null new-session -d -s doc -x 80 -y 25 \
    "TERM=xterm-256color; export TERM; $feed | $BUILD/quire; echo \"exit=\$?\"; sleep 60"
  # The first rows of the page as man writes it, every umlaut intact.
  first=$(sed -n 1p "$WORK/page.txt" | sed 's/ *$//')
  wait_row 2 "^$(printf '%s' "$first" | sed 's/[][\.*^$]/\\&/g') *$"
  for n in 2 3 4 5 6 7 8; do
    want=$(sed -n "$((n - 1))p" "$WORK/page.txt" | sed 's/ *$//')
    got=$(row "$n" | sed 's/ *$//')
    [ "$want" = "$got" ] || miss "row $n of the page: '$got', man wrote '$want'"
  done
  grep -q '[äöüÄÖÜß]' <(screen) || miss "no umlaut on the page's first screen"
  # A heading at the left edge is bold, as man's overstrike made it.
  heading=$(grep -m1 -n '^[A-ZÄÖÜ][A-ZÄÖÜ ]*$' "$WORK/page.txt")
  heading_row=$((${heading%%:*} + 1))
  row_e "$heading_row" | grep -qE $'^(\e\\[[0-9;]*m)*\e\\[1m'"${heading#*:}" ||
    miss "the heading '${heading#*:}' is not bold: $(row_e "$heading_row" | cat -v)"
  # The title is the page's name.
  row 1 | grep -qF " $(sed -n 1p "$WORK/page.txt" | awk '{print $1}') " ||
    miss "the title bar does not name the page: $(row 1)"
  pass "a German manual page piped in ($feed)"
  keys q
  expect_exit 0
  tmux -L "$SOCKET" kill-session -t doc
fi

# --- git log with its colours ----------------------------------------------
command -v git >/dev/null || fail "git is not installed (tools/install-deps installs it)"
repo="$WORK/repo"
git init -q "$repo"
export GIT_AUTHOR_DATE='2026-01-02T03:04:05Z' GIT_COMMITTER_DATE='2026-01-02T03:04:05Z'
git -C "$repo" -c user.name='Иван Петров' -c user.email=ivan@example.org \
  commit -q --allow-empty -m 'Первый коммит: ~/src и 日本語'
hash=$(git -C "$repo" rev-parse HEAD)
tmux -L "$SOCKET" -f /dev/null new-session -d -s doc -x 80 -y 25 \
  "TERM=xterm-256color; export TERM; git -C '$repo' log --color=always | $BUILD/quire; echo \"exit=\$?\"; sleep 60"
wait_row 2 "^commit $hash *\$"
wait_row 3 '^Author: Иван Петров <ivan@example.org> *$'
wait_row 6 '^    Первый коммит: ~/src и 日本語 *$'
# git writes the commit line in yellow (SGR 33): it stays yellow; the author
# line after it has no colour of its own.
row_e 2 | grep -qE $'\e\\[33m(\e\\[[0-9;]*m)*commit '"$hash" || miss "the commit line is not yellow: $(row_e 2 | cat -v)"
row_e 3 | grep -q $'\e\\[3[0-7]m' && miss "the author line took a colour: $(row_e 3 | cat -v)"
pass "git log --color=always piped in with its colours"
keys q
expect_exit 0

finish
