#!/usr/bin/env bash
# Two monitors at scales 2 and 1: one file each, each with its own density and pixels.
source "$(dirname "$0")/../support/xvfb-session.sh"
start_display 2560x1024
xsetroot -solid '#225588'
# The left monitor takes over the screen's own output; the right one is a plain region.
xrandr --setmonitor LEFT 1600/423x1024/271+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 960/254x1024/271+1600+0 none >/dev/null
export QT_SCREEN_SCALE_FACTORS="LEFT=2;RIGHT=1"
folder=$HOME/Shots
mkdir -p "$folder"
write_preferences "$folder" true
# Distinct content on each monitor.
xsetroot -bitmap /usr/include/X11/bitmaps/gray3 -fg '#dd3311' -bg '#113355' 2>/dev/null || true
start_quorvel

wait_screen_settled
xdotool key ctrl+shift+3
wait_for "two capture files" 10 bash -c "[ \$(ls '$folder' | wc -l) -eq 2 ]"
cp "$WORK/settle-b.ppm" "$WORK/screen.ppm" # the screen as it was just before the capture
main=$(ls "$folder"/Screenshot*.png | grep -v ' (2).png$')
second=${main%.png}" (2).png"
[ -f "$second" ] || fail "no ' (2).png' beside $(basename "$main")"
[ "$(identify -format '%w %h' "$main")" = "1600 1024" ] || fail "main display: wrong size"
[ "$(identify -format '%w %h' "$second")" = "960 1024" ] || fail "second display: wrong size"
dpi() { identify -units PixelsPerInch -format '%x' "$1" | awk '{ printf "%d", $1 + 0.5 }'; }
[ "$(dpi "$main")" = 144 ] || fail "main display: $(dpi "$main") dpi, not 144"
[ "$(dpi "$second")" = 72 ] || fail "second display: $(dpi "$second") dpi, not 72"
[ "$(pixel_diff "$main" "$WORK/screen.ppm[1600x1024+0+0]")" = 0 ] || fail "main display's pixels differ"
[ "$(pixel_diff "$second" "$WORK/screen.ppm[960x1024+1600+0]")" = 0 ] || fail "second display's pixels differ"
pass
