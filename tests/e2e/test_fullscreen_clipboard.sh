#!/usr/bin/env bash
# First launch asks about launch at login; Control-Shift-3 puts the screen on the clipboard.
source "$(dirname "$0")/../support/xvfb-session.sh"
start_display 1280x800
# Something to see on the screen.
xsetroot -solid '#336699'
start_quorvel

autostart=$XDG_CONFIG_HOME/autostart/quorvel.desktop
# Return presses the question's default button, "Launch at Login"; retried until
# the dialog has the keyboard. The answer may be written a while after the
# dialog has closed.
answer_question() {
  local question
  test -f "$autostart" && return 0
  question=$(window_named Quorvel) || return 1
  [ -n "$question" ] || return 1
  xdotool windowactivate --sync "$question" 2>/dev/null || return 1
  xdotool key Return
  sleep 0.1
  test -f "$autostart"
}
wait_for "the launch-at-login question to be answered" 15 answer_question
grep -qx "Exec=$QUORVEL_BIN" "$autostart" || fail "autostart Exec is not the binary: $(grep Exec "$autostart")"
wait_for "the question to close" 5 bash -c "! xdotool search --onlyvisible --name '^Quorvel\$'"

wait_screen_settled
xdotool key ctrl+shift+3
wait_for "a PNG on the clipboard" 10 bash -c "xclip -selection clipboard -t TARGETS -o | grep -qx image/png"
xclip -selection clipboard -t image/png -o >"$WORK/clip.png"
cp "$WORK/settle-b.ppm" "$WORK/screen.png" # the screen as it was just before the capture
[ "$(identify -format '%w %h' "$WORK/clip.png")" = "1280 800" ] || fail "clipboard image has the wrong size"
[ "$(pixel_diff "$WORK/clip.png" "$WORK/screen.png")" = 0 ] || fail "clipboard pixels differ from the screen"
[ "$(identify -units PixelsPerInch -format '%x' "$WORK/clip.png" | cut -d. -f1)" = 72 ] || fail "density is not 72 dpi"

# The second launch does not ask again. The question is put up before any command
# is handled, so once a capture has reached the clipboard, its window would exist.
quit_quorvel
wait_for "the clipboard to be given up" 10 bash -c "! xclip -selection clipboard -t TARGETS -o | grep -qx image/png"
start_quorvel
xdotool key ctrl+shift+3
wait_for "a PNG on the clipboard after the second launch" 10 \
  bash -c "xclip -selection clipboard -t TARGETS -o | grep -qx image/png"
[ -z "$(quorvel_windows_named Quorvel)" ] || fail "the question came back on the second launch"
pass
