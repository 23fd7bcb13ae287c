#!/usr/bin/env bash
# A held Control-Shift-3 is one press: key auto-repeat never adds captures; and
# the shortcut follows its symbol to another key when the keyboard mapping changes.
source "$(dirname "$0")/../support/xvfb-session.sh"
source "$(dirname "$0")/../support/x-variants.sh"
start_display 1280x800
xsetroot -solid '#335566'
write_preferences "" true
start_quorvel_in_tray
history=$XDG_DATA_HOME/quorvel/History
captures() { find "$history" -maxdepth 1 -name '*[0-9].png' 2>/dev/null | wc -l; }

wait_screen_settled
# Longer than the server's auto-repeat delay, so repeats are really sent.
xdotool keydown ctrl+shift+3
sleep 2
xdotool keyup 3 shift ctrl
at_least() { [ "$(captures)" -ge "$1" ]; }
wait_for "the held key's capture" 10 at_least 1

# A later capture of a different screen marks the end: anything the held key
# still had queued would have been taken before it.
xsetroot -solid '#aa2211'
wait_screen_settled
timeout 10 "$QUORVEL_BIN" full >/dev/null 2>&1 || fail "quorvel full"
newest() { ls "$history"/*[0-9].png | sort | tail -1; }
last_is() { [ "$(convert "$(newest)" -format '%[pixel:p{5,400}]' info:)" = "$1" ]; }
wait_for "the command's capture" 10 last_is "srgb(170,34,17)"
n=$(captures)
[ "$n" = 2 ] || fail "a held key and one command gave $n captures, not 2"

# "3" moves to a key that had no symbol; its old key now types something else.
old=$(xmodmap -pke | awk '$4 == "3" && !f { print $2; f = 1 }')
spare=$(xmodmap -pke | awk '$2 > 100 && NF == 3 && !f { print $2; f = 1 }')
[ -n "$old" ] && [ -n "$spare" ] || fail "no key to move 3 to"
xmodmap -e "keycode $old = F20" -e "keycode $spare = 3 numbersign"
xsetroot -solid '#11aa22'
wait_screen_settled
# Quorvel grabs the new key once it has read the mapping change, which no
# other program can see; so the press is repeated until a capture answers.
press_moved_key() {
  xdotool key ctrl+shift+3
  local deadline=$((SECONDS + 1))
  until last_is "srgb(17,170,34)"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.05; done
}
wait_for "a capture from the moved key" 10 press_moved_key
pass
