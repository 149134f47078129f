# Every end of the terminal back end puts the terminal back as it was:
# Ctrl+C (exit code 255 and "^C"), SIGTERM and SIGHUP (killed by the signal),
# a crash (SIGSEGV), every other signal that ends a program (killed by that
# signal), and Ctrl+Z stops to the shell and brings the screen back whole. A
# terminal without an alternate screen keeps the last screen, with the cursor
# on a clean row below it.
source "$(dirname "$0")/e2e_lib.bash"

start_pane break "$DEMO"
wait_for break "Pop-up window" || fail "break: the demo screen did not appear"
t send-keys -t =break: C-c
wait_end break || fail "break: the demo did not end on Ctrl+C"
expect_restored break 255
expect_screen break "^C" "break: ^C on the normal screen"

start_pane term "$DEMO"
wait_for term "Pop-up window" || fail "term: the demo screen did not appear"
signal_demo term TERM
wait_end term || fail "term: the demo did not end on SIGTERM"
expect_restored term 143

start_pane hup "$DEMO" keys
wait_for hup "Pop-up window" || fail "hup: the demo screen did not appear"
signal_demo hup HUP
wait_end hup || fail "hup: the demo did not end on SIGHUP"
expect_restored hup 129

start_pane crash "$DEMO"
wait_for crash "Pop-up window" || fail "crash: the demo screen did not appear"
signal_demo crash SEGV
wait_end crash || fail "crash: the demo did not end on SIGSEGV"
expect_restored crash 139

# The other signals whose default action ends the program, the real-time
# ones among them: the terminal is put back, then the signal ends the demo.
for sig in USR1 USR2 ALRM VTALRM PROF XFSZ IO PWR RTMIN+1 RTMAX; do
  name=sig${sig//+/_}
  start_pane "$name" "$DEMO"
  wait_for "$name" "Pop-up window" || fail "$name: the demo screen did not appear"
  signal_demo "$name" "$sig"
  wait_end "$name" || fail "$name: the demo did not end on SIG$sig"
  expect_restored "$name" $((128 + $(kill -l "$sig")))
done

# No alternate screen (vt100 has a scroll region, ansi none): the demo's last
# screen stays, scrolled up by one row, and the transcript and the shell go
# on below it from the first column, never over the text at the top.
for term in vt100 ansi; do
  name=plain_$term
  start_pane "$name" env TERM=$term "$DEMO"
  wait_for "$name" "Pop-up window" || fail "$name: the demo screen did not appear"
  t send-keys -t "=$name:" Enter
  wait_end "$name" || fail "$name: the demo did not end on Enter"
  [ "$(cat "$WORK/$name.rc")" = 0 ] && pass "$name: exit code 0" || fail "$name: exit code $(cat "$WORK/$name.rc")"
  cmp -s "$WORK/$name.before" "$WORK/$name.after" && pass "$name: stty modes unchanged" ||
    fail "$name: stty modes changed"
  [ "$(pane_flag "$name" cursor_flag)" = 1 ] && pass "$name: cursor shown" || fail "$name: cursor hidden"
  rows=$(screen_of "$name")
  bottom=$(sed -n 23p <<<"$rows")
  if [ "${bottom:0:3}" = "╚══" ] && [ "$(sed -n 24p <<<"$rows")" = "terminal_demo: typed abc" ] &&
     [ -z "$(sed -n 25p <<<"$rows")" ] && [ "$(pane_flag "$name" cursor_y)" = 24 ] &&
     [ "$(pane_flag "$name" cursor_x)" = 0 ]; then
    pass "$name: the last screen kept, the transcript and the cursor below it"
  else
    fail "$name: cursor at $(pane_flag "$name" cursor_x),$(pane_flag "$name" cursor_y)"
    sed 's/^/    | /' <<<"$rows"
  fi
done

# Ctrl+Z: the demo runs as a job of a shell with job control, so that it
# really stops; the shell records the modes while it is stopped, then
# continues it in the foreground.
cat >"$WORK/stop.sh" <<STOP
set -m
printf 'BEFORE-stop\n'
stty -g >"$WORK/stop.before"
"$DEMO"
echo \$? >"$WORK/stop.stopped_rc"
stty -g >"$WORK/stop.while_stopped"
tmux -L "$SOCKET" wait-for -S stopped
tmux -L "$SOCKET" wait-for go
fg %1
echo \$? >"$WORK/stop.rc"
stty -g >"$WORK/stop.after"
tmux -L "$SOCKET" wait-for -S stop
exec sleep 600
STOP
t new-session -d -s stop -x 80 -y 25 bash "$WORK/stop.sh"
wait_for stop "Pop-up window" || fail "stop: the demo screen did not appear"
t send-keys -t =stop: x
wait_for stop "Name: x " || fail "stop: typing before the stop"
t send-keys -t =stop: C-z
if timeout 10 tmux -L "$SOCKET" wait-for stopped; then
  [ "$(cat "$WORK/stop.stopped_rc")" = 148 ] && pass "stop: Ctrl+Z stops the demo" ||
    fail "stop: the shell saw exit code $(cat "$WORK/stop.stopped_rc")"
  cmp -s "$WORK/stop.before" "$WORK/stop.while_stopped" && pass "stop: modes back while stopped" ||
    fail "stop: modes differ while stopped"
  [ "$(pane_flag stop alternate_on)" = 0 ] && pass "stop: normal screen while stopped" ||
    fail "stop: alternate screen while stopped"
  [ "$(pane_flag stop cursor_flag)" = 1 ] && pass "stop: cursor shown while stopped" ||
    fail "stop: cursor hidden while stopped"
  t wait-for -S go
  wait_for stop "Pop-up window" && pass "stop: the screen comes back whole" ||
    fail "stop: the screen did not come back"
  expect_screen stop "Name: x " "stop: the field is as it was"
  t send-keys -t =stop: Enter
  wait_end stop || fail "stop: the demo did not end after the resume"
  [ "$(cat "$WORK/stop.rc")" = 0 ] && pass "stop: exit code 0 after the resume" ||
    fail "stop: exit code $(cat "$WORK/stop.rc") after the resume"
  cmp -s "$WORK/stop.before" "$WORK/stop.after" && pass "stop: modes unchanged at the end" ||
    fail "stop: modes changed at the end"
else
  fail "stop: the demo did not stop on Ctrl+Z"
fi

finish
