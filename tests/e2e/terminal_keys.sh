# tmux's key encodings reach the program as BIOS key codes: cursor and
# editing keys, function keys with Shift, Ctrl and Alt, Alt+letters,
# Shift+Tab, Backspace, Esc after its delay, and UTF-8 text.
source "$(dirname "$0")/e2e_lib.bash"

start_pane keys "$DEMO" keys
wait_for keys "Pop-up window" || fail "the demo screen did not appear"

check_key() {  # TMUX-KEY SHOWN
  t send-keys -t =keys: "$1"
  if wait_for keys "$2"; then pass "$1 -> $2"; else
    fail "$1: wanted '$2', the pane shows '$(screen_of keys | grep -o 'Key: [a-z]* *[0-9]*')'"
  fi
  # A neutral key between cases, so that the next one shows as a change.
  t send-keys -t =keys: '!'
  wait_for keys "Key: chr  33" || fail "after $1: the separator key did not arrive"
}

check_key Up "Key: ext  72"
check_key Down "Key: ext  80"
check_key Left "Key: ext  75"
check_key Right "Key: ext  77"
check_key Home "Key: ext  71"
check_key End "Key: ext  79"
check_key PPage "Key: ext  73"
check_key NPage "Key: ext  81"
check_key IC "Key: ext  82"
check_key DC "Key: ext  83"
check_key C-Left "Key: ext 115"
check_key C-Right "Key: ext 116"
check_key C-End "Key: ext 117"
check_key C-NPage "Key: ext 118"
check_key C-Home "Key: ext 119"
check_key C-PPage "Key: ext 132"
check_key F1 "Key: ext  59"
check_key F5 "Key: ext  63"
check_key F10 "Key: ext  68"
check_key F11 "Key: ext 133"
check_key F12 "Key: ext 134"
check_key S-F1 "Key: ext  84"
check_key C-F2 "Key: ext  95"
check_key M-F3 "Key: ext 106"
check_key S-F10 "Key: ext  93"
check_key BTab "Key: ext  15"
check_key M-q "Key: ext  16"
check_key M-c "Key: ext  46"
check_key M-m "Key: ext  50"
check_key BSpace "Key: chr   8"
check_key Tab "Key: chr   9"
check_key C-a "Key: chr   1"
check_key Escape "Key: chr  27"
check_key q "Key: chr 113"
check_key é "Key: chr 130"

t send-keys -t =keys: Enter
wait_end keys || fail "the demo did not end on Enter"
expect_restored keys 0
finish
