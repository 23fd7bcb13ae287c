#!/usr/bin/env bash
# A scrolling capture of a real program: less in an xterm, scrolled with the
# keyboard while the session runs. The delivered image is the first view on
# top and the last view at the bottom, pixel for pixel, with nothing of the
# panel in it; once with the panel beside the selection, once with the
# selection so tall that the panel sits inside it, once over lines that
# differ only in their numbers, and once on monitors of scales 2 and 1.
source "$(dirname "$0")/../support/xvfb-session.sh"
source "$(dirname "$0")/../support/scroll-panel.sh"
CAPTURE_PROBE=${CAPTURE_PROBE:?set by the test runner}
start_display 1024x768
xsetroot -solid '#224466'
write_preferences "" true
history=$XDG_DATA_HOME/quorvel/History
mkdir -p "$history"

# Numbered lines that look unlike each other: words of varied lengths and counts.
varied_lines 400 12 4 >"$WORK/lines.txt"
open_pager Pager "$WORK/lines.txt" 110x54+0+0
start_quorvel
timeout 5 xdotool windowactivate --sync "$pager"

# The text area of the pager in root pixels; rows are 13 pixels of the 6 × 13 font.
pager_area
row=13

# scroll_capture TOP ROWS LINES: selects ROWS text rows from row TOP, scrolls
# LINES lines down in steps of three, finishes with Done; sets $result.
# A drag on a monitor of scale 2 ends on whole points, so its edges are kept
# to a grid of $grid native pixels.
grid=1
scroll_capture() {
  local top=$1 rows=$2 lines=$3 before
  local x1=$((px + 2)) y1=$((py + 2 + top * row)) x2=$((px + pw - 2)) y2=$((py + 2 + (top + rows) * row))
  x1=$(((x1 + grid - 1) / grid * grid)) y1=$(((y1 + grid - 1) / grid * grid)) x2=$((x2 / grid * grid)) y2=$((y2 / grid * grid))
  sel_w=$((x2 - x1)) sel_h=$((y2 - y1)) sel_x=$x1 sel_y=$y1
  before=$(history_count)
  timeout 5 xdotool key --delay 40 g
  wait_screen_settled
  cp "$WORK/settle-b.ppm" "$WORK/first.ppm"
  select_to_scroll "$x1" "$y1" "$x2" "$y2" 1024
  # The panel's count changes with each frame the session takes in; each step
  # waits for it, so that the test never scrolls ahead of the session.
  for ((done_lines = 0; done_lines < lines; done_lines += 3)); do scroll_step 10; done
  # A step may have been taken in over two frames: Done once the count has
  # stayed put over a few of the session's frame times.
  wait_for "the panel's count to settle" 20 panel_quiet
  click_done
  wait_for "the scrolled capture in the history" 15 history_is $((before + 1))
  wait_for "the panel to go" 10 panel_gone
  result=$(ls -t "$history"/*[0-9].png | head -1)
  wait_screen_settled
  cp "$WORK/settle-b.ppm" "$WORK/last.ppm"
  [ "$(xdotool getactivewindow)" = "$pager" ] || fail "the pager lost the focus"
}

check_result() {
  local name=$1 lines=$2 w h
  read -r w h <<<"$(identify -format '%w %h' "$result")"
  [ "$w" = "$sel_w" ] || fail "$name: width $w, not $sel_w"
  [ "$h" = $((sel_h + lines * row)) ] || fail "$name: height $h, not $((sel_h + lines * row))"
  [ "$(pixel_diff "$result[${w}x${sel_h}+0+0]" "$WORK/first.ppm[${w}x${sel_h}+${sel_x}+${sel_y}]")" = 0 ] ||
    fail "$name: the top is not the first view"
  [ "$(pixel_diff "$result[${w}x${sel_h}+0+$((h - sel_h))]" "$WORK/last.ppm[${w}x${sel_h}+${sel_x}+${sel_y}]")" = 0 ] ||
    fail "$name: the bottom is not the last view"
}

# The panel below the selection.
scroll_capture 4 24 18
check_result beside 18
cp "$result" "$WORK/beside.png"

# The selection spans the screen's free height: the panel sits inside, near
# its bottom, in every frame. Fewer lines are scrolled than the selection
# shows, so the first and the last view together cover every row.
panel_inside() {
  [ $((panel_Y + panel_HEIGHT)) -le $((sel_y + sel_h)) ] && [ "$panel_Y" -ge "$sel_y" ] ||
    fail "the panel is not inside the selection: $panel_Y+$panel_HEIGHT, selection $sel_y+$sel_h"
}
scroll_capture 0 52 24
panel_inside
check_result inside 24

# The same under a compositing manager, whose storage of the windows is used as it is.
"$CAPTURE_PROBE" compositor "$WORK/compositing" &
PIDS+=($!)
wait_for "the compositing manager" $STARTUP_BOUND test -f "$WORK/compositing"
scroll_capture 0 52 21
panel_inside
check_result composited 21

# Lines that differ only in their numbers, as a log or a listing shows them,
# in a second pager opened over the first.
awk 'BEGIN { for (i = 1; i <= 400; i++) printf("row %04d  the quick brown fox jumps over the lazy dog %04d\n", i, (i * 7) % 10000) }' >"$WORK/numbered.txt"
open_pager Numbers "$WORK/numbered.txt" 110x54+0+0
timeout 5 xdotool windowactivate --sync "$pager"
scroll_capture 4 24 18
check_result numbered 18

# Monitors of scales 2 and 1, the pager on the one of scale 2 and the panel
# inside a selection of its whole free height.
stop_quorvel
xrandr --setmonitor "*A" 1024/271x512/135+0+0 screen >/dev/null
xrandr --setmonitor B 1024/271x256/68+0+512 none >/dev/null
export QT_SCREEN_SCALE_FACTORS="A=2;B=1"
start_quorvel
timeout 5 xdotool windowactivate --sync "$pager"
grid=2
scroll_capture 0 36 24
panel_inside
check_result "mixed scales" 24
pass
