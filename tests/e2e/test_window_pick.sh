#!/usr/bin/env bash
# Window capture on two monitors of scales 2 and 1: the clicked window's own pixels
# with the shadow off, the window inside a transparent-edged 40-point margin with it
# on; a click on the desktop cancels; the active window stays the active one.
source "$(dirname "$0")/../support/xvfb-session.sh"
source "$(dirname "$0")/../support/covers.sh"
start_display 2560x1024
xrandr --setmonitor LEFT 1600/423x1024/271+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 960/254x1024/271+1600+0 none >/dev/null
export QT_SCREEN_SCALE_FACTORS="LEFT=2;RIGHT=1"
folder=$HOME/Shots
mkdir -p "$folder"
xsetroot -bitmap /usr/include/X11/bitmaps/gray3 -fg '#dd3311' -bg '#113355'
xlogo -geometry 300x200+100+100 -title "Left Logo" &
PIDS+=($!)
xlogo -geometry 240x180+1800+150 -title "Right Logo" -fg '#117711' &
PIDS+=($!)
wait_for "the left window" $STARTUP_BOUND window_named "Left Logo"
wait_for "the right window" $STARTUP_BOUND window_named "Right Logo"

# The preferences file with the shadow switched as asked.
preferences_with_shadow() {
  write_preferences "$folder" true
  sed -i "s/}\$/, \"windowShadow\": $1}/" "$XDG_CONFIG_HOME/quorvel/preferences.json"
}
# Clicks native point (X, Y) with the picker up; waits for the covers to go.
pick_at() {
  wait_screen_settled
  cp "$WORK/settle-b.ppm" "$WORK/screen.ppm"
  timeout 5 xdotool mousemove "$1" "$2"
  timeout 5 xdotool key ctrl+shift+2
  wait_for "an overlay on each monitor" 10 overlays_are 2
  timeout 5 xdotool click 1
  wait_for "the overlays to go" 10 overlays_are 0
}

preferences_with_shadow false
start_quorvel
left=$(window_named "Left Logo")
right=$(window_named "Right Logo")
xdotool windowactivate --sync "$right"
active=$(xdotool getactivewindow)

# Shadow off, on the 2× monitor: the frame's native pixels, at 144 dpi.
read -r w h x y < <(frame_of "$left")
pick_at $((x + w / 2)) $((y + h / 2))
wait_for "the capture file" 10 files_are 1
wait_for "the thumbnail, which ends the flow" 10 window_named "Quorvel Preview"
shot=$(ls -t "$folder"/*.png | head -1)
[ "$(identify -format '%w %h' "$shot")" = "$w $h" ] || fail "left: $(identify -format '%w %h' "$shot"), not $w $h"
[ "$(dpi "$shot")" = 144 ] || fail "left: $(dpi "$shot") dpi, not 144"
[ "$(pixel_diff "$shot" "$WORK/screen.ppm[${w}x${h}+${x}+${y}]")" = 0 ] || fail "left: pixels differ from the screen"
[ "$(xdotool getactivewindow)" = "$active" ] || fail "the active window changed"

# A click on the desktop cancels; the next pick is then the only new file.
pick_at 2400 900
[ "$(xdotool getactivewindow)" = "$active" ] || fail "the active window changed after a cancel"

# Shadow on, on the 1× monitor: the window inside 40 points of margin that fade out.
stop_quorvel
preferences_with_shadow true
start_quorvel
read -r w h x y < <(frame_of "$right")
pick_at $((x + w / 2)) $((y + h / 2))
wait_for "the capture file" 10 files_are 2
wait_for "the thumbnail, which ends the flow" 10 window_named "Quorvel Preview"
shot=$(ls -t "$folder"/*.png | head -1)
[ "$(identify -format '%w %h' "$shot")" = "$((w + 80)) $((h + 80))" ] || fail "right: $(identify -format '%w %h' "$shot")"
[ "$(dpi "$shot")" = 72 ] || fail "right: $(dpi "$shot") dpi, not 72"
[ "$(pixel_diff "$shot[${w}x${h}+40+40]" "$WORK/screen.ppm[${w}x${h}+${x}+${y}]")" = 0 ] ||
  fail "right: the window's pixels differ from the screen"
[ "$(convert "$shot" -alpha extract -format '%[fx:p{0,0}]' info:)" = 0 ] || fail "right: the margin's corner is not transparent"
[ "$(convert "$shot" -alpha extract -format "%[fx:p{$((w / 2 + 40)),$((h + 40 + 10))} > 0]" info:)" = 1 ] ||
  fail "right: no shadow below the window"
pass
