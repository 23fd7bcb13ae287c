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
