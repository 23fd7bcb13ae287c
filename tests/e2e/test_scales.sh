#!/usr/bin/env bash
# At fractional scales, display and window captures keep the screen's own pixels:
# the native size, never a resampled one. Each row runs in a process of its own.
source "$(dirname "$0")/../support/xvfb-session.sh"
source "$(dirname "$0")/../support/x-variants.sh"
probe=${CAPTURE_PROBE:?set by the test runner}

if [ $# -lt 2 ]; then
  #     scale  screen size
  rows=("1.25 1366x768" "1.75 1280x899" "1.1 1290x700" "1.5 1301x733")
  failed=()
  for row in "${rows[@]}"; do
    # shellcheck disable=SC2086
    timeout 300 bash "$0" "$QUORVEL_BIN" $row || failed+=("${row% *}")
  done
  [ ${#failed[@]} -eq 0 ] || fail "scales failed: ${failed[*]}"
  pass
  exit 0
fi

scale=$2 size=$3
start_display "$size"
export QT_SCREEN_SCALE_FACTORS=$scale
xsetroot -bitmap /usr/include/X11/bitmaps/gray3 -fg '#dd3311' -bg '#113355'
xmessage -geometry +211+157 -title "Scaled Window" "Fine text: any resampling blurs it" &
PIDS+=($!)
wait_for "the window" $STARTUP_BOUND window_named "Scaled Window"
folder=$HOME/Shots
mkdir -p "$folder"
write_preferences "$folder" true
start_quorvel_in_tray

wait_screen_settled
cp "$WORK/settle-b.ppm" "$WORK/screen.ppm"
xdotool key ctrl+shift+3
wait_for "the capture file" 30 bash -c "ls '$folder' | grep -q '^Screenshot.*\.png$'"
shot=$(ls "$folder"/Screenshot*.png | head -1)
[ "$(identify -format '%w %h' "$shot")" = "${size/x/ }" ] || fail "$scale: display capture is $(identify -format '%w %h' "$shot")"
[ "$(pixel_diff "$shot" "$WORK/screen.ppm")" = 0 ] || fail "$scale: display pixels differ from the screen"

wait_for "the thumbnail to go" 15 bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^Quorvel Preview\$')\" ]"
wait_screen_settled
# The window manager's frame: the client's ancestor just below the root, in native pixels.
frame=$(xdotool search --name '^Scaled Window$' | head -1)
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
while parent=$(xwininfo -children -id "$frame" | awk '/Parent window id:/ { print $4 }'); [ "$parent" != "$root" ]; do
  frame=$parent
done
eval "$(xwininfo -id "$frame" |
  awk -F: '/Absolute upper-left X/ { print "x=" $2 } /Absolute upper-left Y/ { print "y=" $2 } /Width/ { print "w=" $2 } /Height/ { print "h=" $2 }' | tr -d ' ')"
timeout 10 "$probe" window "Scaled Window" "$WORK/window.png" || fail "$scale: window capture failed"
[ "$(identify -format '%w %h' "$WORK/window.png")" = "$w $h" ] ||
  fail "$scale: window capture is $(identify -format '%w %h' "$WORK/window.png"), the frame ${w}x${h}"
[ "$(pixel_diff "$WORK/window.png" "$WORK/settle-b.ppm[${w}x${h}+${x}+${y}]")" = 0 ] ||
  fail "$scale: window pixels differ from the screen"
echo "scale $scale: ok"
