#!/usr/bin/env bash
# The X11 capture service lists windows with their frames and captures one whole, even when covered.
source "$(dirname "$0")/../support/xvfb-session.sh"
probe=${CAPTURE_PROBE:?set by the test runner}
start_display 1280x800
xsetroot -solid '#224466'
xmessage -geometry +200+150 -title "Probe Window" "A window to capture, with some text in it" &
PIDS+=($!)
wait_for "the window" $STARTUP_BOUND window_named "Probe Window"
wait_screen_settled

line=$(bounded "$probe" list | awk -F'\t' '$2 == "Probe Window"')
[ -n "$line" ] || fail "the window is not listed: $(bounded "$probe" list)"
[ "$(cut -f3 <<<"$line")" = Xmessage ] || fail "application name: $line"
read -r x y w h < <(cut -f5 <<<"$line")
bounded "$probe" list | awk -F'\t' '$2 == "panel" { exit ($4 >= 20) ? 0 : 1 }' || fail "the tray panel is not in a dock layer"

bounded "$probe" window "Probe Window" "$WORK/alone.png"
[ "$(identify -format '%w %h' "$WORK/alone.png")" = "$w $h" ] || fail "capture is not the frame's size"
[ "$(pixel_diff "$WORK/alone.png" "$WORK/settle-b.ppm[${w}x${h}+${x}+${y}]")" = 0 ] ||
  fail "the window's pixels differ from the screen"

# Another window on top: the capture still shows the whole window. Only the
# client area is compared, as the title bar turns inactive when the focus moves.
eval "$(xwininfo -name "Probe Window" | awk -F: '/Absolute upper-left X/ { print "cx=" $2 } /Absolute upper-left Y/ { print "cy=" $2 } /Width/ { print "cw=" $2 } /Height/ { print "ch=" $2 }' | tr -d ' ')"
client="${cw}x${ch}+$((cx - x))+$((cy - y))"
xmessage -geometry +260+170 -title "Cover" "covering most of the first window............" &
PIDS+=($!)
wait_for "the covering window" $STARTUP_BOUND window_named "Cover"
bounded "$probe" window "Probe Window" "$WORK/covered.png"
[ "$(identify -format '%w %h' "$WORK/covered.png")" = "$w $h" ] || fail "covered capture is not the frame's size"
[ "$(pixel_diff "$WORK/covered.png[$client]" "$WORK/alone.png[$client]")" = 0 ] || fail "a covering window shows in the capture"
[ "$(pixel_diff "$WORK/covered.png[$client]" "$WORK/settle-b.ppm[${cw}x${ch}+${cx}+${cy}]")" = 0 ] || fail "client area differs"
pass
