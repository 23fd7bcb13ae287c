#!/usr/bin/env bash
# Once idle, Quorvel lets the last capture's bytes go from memory: the clipboard
# answers from the history copy, with the same bytes, even after that copy is deleted.
source "$(dirname "$0")/../support/xvfb-session.sh"
start_display 1280x800
xsetroot -solid '#335566'
write_preferences "" true
start_quorvel
history=$XDG_DATA_HOME/quorvel/History

wait_screen_settled
xdotool key ctrl+shift+3
wait_for "the history copy" 10 bash -c "ls '$history' 2>/dev/null | grep -q '[0-9]\.png$'"
copy=$(ls "$history"/*[0-9].png)
wait_for "a PNG on the clipboard" 10 bash -c "xclip -selection clipboard -t TARGETS -o | grep -qx image/png"
xclip -selection clipboard -t image/png -o >"$WORK/before.png"

# Only Quorvel holds the copy open, from its idle release (30 s after the capture) on.
serving_from_copy() { ls -l "/proc/$QUORVEL_PID/fd" | grep -qF -- "-> $copy"; }
wait_for "the clipboard to be served from the history copy" 50 serving_from_copy
rm -f "$copy" # as deleting it in the history window would
xclip -selection clipboard -t image/png -o >"$WORK/after.png"
cmp -s "$WORK/before.png" "$WORK/after.png" || fail "the clipboard's bytes changed after the idle release"
pass
