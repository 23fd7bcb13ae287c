#!/usr/bin/env bash
# Area capture on two monitors of scales 2 and 1: a drag on either one gives exactly
# that region of the screen at that monitor's density; Escape gives nothing; the
# window that was active before is active again afterwards. Then once more with the
# second monitor above-left of the primary, where global coordinates go negative.
source "$(dirname "$0")/../support/xvfb-session.sh"
source "$(dirname "$0")/../support/covers.sh"
start_display 2560x2048
xrandr --setmonitor LEFT 1600/423x1024/271+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 960/254x1024/271+1600+0 none >/dev/null
export QT_SCREEN_SCALE_FACTORS="LEFT=2;RIGHT=1"
folder=$HOME/Shots
mkdir -p "$folder"
write_preferences "$folder" true
xsetroot -bitmap /usr/include/X11/bitmaps/gray3 -fg '#dd3311' -bg '#113355'
xlogo -geometry 300x200+100+100 &
PIDS+=($!)
xlogo -geometry 200x200+1800+150 -fg '#117711' &
PIDS+=($!)
wait_for "the windows" 10 bash -c '[ $(xdotool search --onlyvisible --class xlogo | wc -l) -eq 2 ]'
start_quorvel
xdotool windowactivate --sync "$(xdotool search --onlyvisible --class xlogo | head -1)"
active=$(xdotool getactivewindow)


# drag X1 Y1 X2 Y2 (native pixels), then the newest file
drag_area() {
  local before
  before=$(files)
  wait_screen_settled
  cp "$WORK/settle-b.ppm" "$WORK/screen.ppm"
  timeout 5 xdotool mousemove "$1" "$2"
  timeout 5 xdotool key ctrl+shift+1
  wait_for "an overlay on each monitor" 10 overlays_are 2
  timeout 5 xdotool mousedown 1 mousemove $((($1 + $3) / 2)) $((($2 + $4) / 2)) mousemove "$3" "$4" mouseup 1
  wait_for "the capture file" 10 files_are $((before + 1))
  wait_for "the overlays to go" 10 overlays_are 0
  # The flow ends with its thumbnail; a key pressed before that is not a new capture.
  wait_for "the thumbnail" 10 window_named "Quorvel Preview"
  shot=$(ls -t "$folder"/*.png | head -1)
}

# On the 2× monitor: 250 × 150 points are 500 × 300 pixels.
drag_area 200 200 700 500
[ "$(identify -format '%w %h' "$shot")" = "500 300" ] || fail "left: $(identify -format '%w %h' "$shot")"
[ "$(dpi "$shot")" = 144 ] || fail "left: $(dpi "$shot") dpi, not 144"
[ "$(pixel_diff "$shot" "$WORK/screen.ppm[500x300+200+200]")" = 0 ] || fail "left: pixels differ from the screen"
[ "$(xdotool getactivewindow)" = "$active" ] || fail "the active window changed"

# With the keys, on the 2× monitor: Z held for the magnifier, the drag nudged by the
# arrows while the button is down (a press is one pixel there), one pixel wider after
# the release, and Enter takes it.
before=$(files)
wait_screen_settled
cp "$WORK/settle-b.ppm" "$WORK/screen.ppm"
timeout 5 xdotool mousemove 200 200 key ctrl+shift+1
wait_for "an overlay on each monitor" 10 overlays_are 2
timeout 5 xdotool keydown z mousedown 1 mousemove 450 350 mousemove 700 500 key Right Right Right shift+Down \
  keyup z mouseup 1 key alt+Right Return
wait_for "the capture file" 10 files_are $((before + 1))
wait_for "the overlays to go" 10 overlays_are 0
wait_for "the thumbnail" 10 window_named "Quorvel Preview"
shot=$(ls -t "$folder"/*.png | head -1)
[ "$(identify -format '%w %h' "$shot")" = "501 300" ] || fail "keys: $(identify -format '%w %h' "$shot")"
[ "$(pixel_diff "$shot" "$WORK/screen.ppm[501x300+203+210]")" = 0 ] || fail "keys: pixels differ from the moved selection"

# On the 1× monitor, dragged from bottom-right to top-left.
drag_area 2100 420 1750 100
[ "$(identify -format '%w %h' "$shot")" = "350 320" ] || fail "right: $(identify -format '%w %h' "$shot")"
[ "$(dpi "$shot")" = 72 ] || fail "right: $(dpi "$shot") dpi, not 72"
[ "$(pixel_diff "$shot" "$WORK/screen.ppm[350x320+1750+100]")" = 0 ] || fail "right: pixels differ from the screen"

# Escape cancels: the covers go, and the next capture is the only new file.
timeout 5 xdotool mousemove 1900 500 key ctrl+shift+1
wait_for "an overlay on each monitor" 10 overlays_are 2
timeout 5 xdotool key Escape
wait_for "the overlays to go" 10 overlays_are 0
[ "$(xdotool getactivewindow)" = "$active" ] || fail "the active window changed after Escape"
drag_area 300 300 500 400
[ "$(files)" = 4 ] || fail "Escape delivered a file: $(ls "$folder")"
[ "$(identify -format '%w %h' "$shot")" = "200 100" ] || fail "after Escape: $(identify -format '%w %h' "$shot")"

# Two quick presses give one overlay; once it is gone nothing holds the keyboard:
# the full-screen key captures both monitors.
timeout 5 xdotool mousemove 1900 500 key ctrl+shift+1 key ctrl+shift+1
wait_for "an overlay on each monitor" 10 overlays_are 2
timeout 5 xdotool key Escape
wait_for "the overlays to go" 10 overlays_are 0
timeout 5 xdotool key ctrl+shift+3
wait_for "two full-screen files" 10 files_are 6

# The 2× primary low on the right, the 1× monitor above-left of it.
stop_quorvel
xrandr --delmonitor LEFT >/dev/null
xrandr --delmonitor RIGHT >/dev/null
xrandr --setmonitor LOWER 1600/423x1024/271+960+1024 screen >/dev/null
xrandr --setmonitor UPPER 960/254x1024/271+0+0 none >/dev/null
export QT_SCREEN_SCALE_FACTORS="LOWER=2;UPPER=1"
rm -f "$folder"/*.png
start_quorvel
drag_area 100 150 400 350
[ "$(identify -format '%w %h' "$shot")" = "300 200" ] || fail "upper: $(identify -format '%w %h' "$shot")"
[ "$(dpi "$shot")" = 72 ] || fail "upper: $(dpi "$shot") dpi, not 72"
[ "$(pixel_diff "$shot" "$WORK/screen.ppm[300x200+100+150]")" = 0 ] || fail "upper: pixels differ from the screen"
drag_area 1100 1200 1500 1400
[ "$(identify -format '%w %h' "$shot")" = "400 200" ] || fail "lower: $(identify -format '%w %h' "$shot")"
[ "$(dpi "$shot")" = 144 ] || fail "lower: $(dpi "$shot") dpi, not 144"
[ "$(pixel_diff "$shot" "$WORK/screen.ppm[400x200+1100+1200]")" = 0 ] || fail "lower: pixels differ from the screen"
pass
