# The scrolling capture's panel and overlay as a person sees them on X11, for
# tests that have sourced xvfb-session.sh and set $history (the history folder).
history_count() { find "$history" -name "*[0-9].png" 2>/dev/null | wc -l; }
history_is() { [ "$(history_count)" = "$1" ]; }
panel_shown() { [ -n "$(window_named 'Quorvel Scrolling Capture')" ]; }
panel_gone() { [ -z "$(window_named 'Quorvel Scrolling Capture')" ]; }
# The selection overlay: a mapped override-redirect window of ours the size of
# the screen (the tray icon is one of our windows too); $1 is the screen's width.
overlay_shown() {
  local w
  for w in $(xdotool search --onlyvisible --class quorvel 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | awk -v min="$1" '/Width:/ { w = $2 } /Override Redirect State: yes/ { o = 1 } END { exit !(o && w >= min) }' && return 0
  done
  return 1
}

# The panel ($panel) as drawn now, into panel-NAME.png. Its count changes with
# each frame the session takes in, so a test waits for it before the next step.
panel_picture() { import -window "$panel" "$WORK/panel-$1.png"; }
panel_quiet() { panel_picture a && sleep 0.5 && panel_picture b && [ "$(pixel_diff "$WORK/panel-a.png" "$WORK/panel-b.png")" = 0 ]; }
panel_changed() { panel_picture b && [ "$(pixel_diff "$WORK/panel-before.png" "$WORK/panel-b.png")" != 0 ]; }
# select_to_scroll X1 Y1 X2 Y2 SCREEN_WIDTH: the scrolling capture's key with
# the pointer at the area's first corner, the area dragged out to the other,
# then its panel until drawn; sets $panel and its geometry (panel_X and so on).
select_to_scroll() {
  timeout 5 xdotool mousemove "$1" "$2" key ctrl+shift+4
  wait_for "the selection overlay" 10 overlay_shown "$5"
  timeout 5 xdotool mousedown 1 mousemove $((($1 + $3) / 2)) $((($2 + $4) / 2)) mousemove "$3" "$4" mouseup 1
  wait_for "the panel" 10 panel_shown
  panel=$(window_named 'Quorvel Scrolling Capture')
  eval "$(xdotool getwindowgeometry --shell "$panel" | sed 's/^/panel_/')"
  wait_for "the panel to be drawn" 10 panel_quiet
}
# scroll_step BOUND: three lines down, then waits (up to BOUND s) for the panel
# to count them, so that nothing scrolls ahead of the session.
scroll_step() {
  cp "$WORK/panel-b.png" "$WORK/panel-before.png"
  timeout 5 xdotool key --delay 30 j j j
  wait_for "the panel to count the step" "$1" panel_changed
}
# Done, clicked as a user would; the panel never takes the focus. Its layout
# is 300 × 117 points, drawn at the density of its monitor.
click_done() {
  timeout 5 xdotool mousemove $((panel_X + (198 + 44) * panel_WIDTH / 300)) \
    $((panel_Y + (117 - 12 - 14) * panel_HEIGHT / 117)) click 1
}

# varied_lines COUNT MOST DIGITS: COUNT numbered lines (DIGITS wide) of up to
# MOST words of varied lengths, so that no two look alike.
varied_lines() {
  awk -v count="$1" -v most="$2" -v digits="$3" 'BEGIN { srand(7); for (i = 1; i <= count; i++) {
       s = sprintf("%0" digits "d ", i); n = 1 + int(rand() * most)
       for (j = 0; j < n; j++) { w = 1 + int(rand() * 9); for (k = 0; k < w; k++) s = s sprintf("%c", 97 + int(rand() * 26)); s = s " " }
       print s } }'
}
# open_pager TITLE FILE GEOMETRY: less over FILE in an xterm of 6 × 13 cells
# of that geometry and title; sets $pager.
open_pager() {
  xterm -fn 6x13 -geometry "$3" -title "$1" -e less "$2" >>"$WORK/xterm.log" 2>&1 &
  PIDS+=($!)
  wait_for "the pager $1" $STARTUP_BOUND window_named "$1"
  pager=$(window_named "$1")
}
# The pager's place in root pixels: sets px, py, pw, ph.
pager_area() {
  eval "$(xwininfo -id "$pager" | awk -F: '/Absolute upper-left X/ { print "px=" $2 } /Absolute upper-left Y/ { print "py=" $2 }
    /Width/ { print "pw=" $2 } /Height/ { print "ph=" $2 }' | tr -d ' ')"
}
