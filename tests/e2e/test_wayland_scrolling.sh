#!/usr/bin/env bash
# A scrolling capture on Wayland: less in foot on the scale-2 output of a
# headless sway, scrolled with the wheel. The result's top is the first view
# and its bottom the last, pixel for pixel as grim shows them. The frames come
# from the screen-cast portal's stream where it starts; the wlr portal cannot
# cast a headless output drawn without a GPU, so here they are the Screenshot
# portal's pictures, which show the pointer: it stays out of the selection.
source "$(dirname "$0")/../support/sway-session.sh"

convert -size ${LAYOUT_W}x${LAYOUT_H} xc:'#224466' "$WORK/background.png"
# The cast shows the scale-2 output without asking which.
mkdir -p "$WORK/home/.config/xdg-desktop-portal-wlr"
printf '[screencast]\noutput_name=HEADLESS-1\nchooser_type=none\n' >"$WORK/home/.config/xdg-desktop-portal-wlr/config"
# The pager floats over the top of the output; the panel, floated in the
# middle, then has the plain desktop behind it.
SWAY_EXTRA_CONFIG='for_window [app_id="pager"] floating enable, resize set 800 200, move position 0 0'
start_sway "$WORK/background.png"
write_preferences "" true
sed -i 's/}$/, "didExplainDesktopShortcuts": true, "didExplainMissingTray": true}/' "$XDG_CONFIG_HOME/quorvel/preferences.json"
history=$XDG_DATA_HOME/quorvel/History
mkdir -p "$history"

awk 'BEGIN { srand(7); for (i = 1; i <= 400; i++) { s = sprintf("%04d ", i); n = 1 + int(rand() * 12);
       for (j = 0; j < n; j++) { w = 1 + int(rand() * 9); for (k = 0; k < w; k++) s = s sprintf("%c", 97 + int(rand() * 26)); s = s " " }
       print s } }' >"$WORK/lines.txt"
cat >"$WORK/foot.ini" <<'INI'
font=DejaVu Sans Mono:size=8
[colors]
background=ffffff
foreground=000000
[cursor]
blink=no
INI
swaymsg focus output HEADLESS-1 >/dev/null
foot -c "$WORK/foot.ini" -a pager less "$WORK/lines.txt" >"$WORK/foot.log" 2>&1 &
PIDS+=($!)
app_shown() { swaymsg -t get_tree | grep -q "\"app_id\": \"$1\""; }
wait_for "the pager" $STARTUP_BOUND app_shown pager
start_quorvel

history_count() { find "$history" -name "*[0-9].png" 2>/dev/null | wc -l; }
history_is() { [ "$(history_count)" = "$1" ]; }
# The floating panel's place, in logical coordinates: "x y width height".
panel_rect() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n):
    if n.get("name") == "Quorvel Scrolling Capture":
        r = n["rect"]; print(r["x"], r["y"], r["width"], r["height"]); sys.exit(0)
    for c in n.get("nodes", []) + n.get("floating_nodes", []): walk(c)
walk(json.load(sys.stdin)); sys.exit(1)'
}
overlays_shown() { [ "$(swaymsg -t get_tree | grep -c '"fullscreen_mode": 1')" -ge 4 ]; }
settled() { grim -o HEADLESS-1 "$WORK/a.png" && sleep 0.2 && grim -o HEADLESS-1 "$WORK/b.png" && [ "$(pixel_diff "$WORK/a.png" "$WORK/b.png")" = 0 ]; }

# A band near the top of the pager, clear of the panel.
x1=10 y1=40 x2=790 y2=180
sel_w=$(((x2 - x1) * 2)) sel_h=$(((y2 - y1) * 2))
pointer_to 400 300
wait_for "the pager to settle" $STARTUP_BOUND settled
cp "$WORK/b.png" "$WORK/first.png"
pointer_to "$x1" "$y1"
quorvel_client scroll
wait_for "the selection overlay" 20 overlays_shown
drag "$x1" "$y1" "$x2" "$y2"
wait_for "the panel" 20 panel_rect
read -r panel_x panel_y panel_w panel_h <<<"$(panel_rect)"
[ $((panel_y)) -ge "$y2" ] || [ $((panel_y + panel_h)) -le "$y1" ] || fail "the panel lies over the selection"
# Wheel steps go to the pager under the pointer, which stays below the band.
pointer_to 100 190
# The panel's status line changes once the session has its first frame.
hud() { grim -g "${panel_x},${panel_y} ${panel_w}x${panel_h}" "$WORK/$1.png"; }
hud_settled() { hud h1 && sleep 0.1 && hud h2 && [ "$(pixel_diff "$WORK/h1.png" "$WORK/h2.png")" = 0 ]; }
hud_changed() { hud now && [ "$(pixel_diff "$WORK/now.png" "$WORK/h2.png")" != 0 ]; }
wait_for "the panel to be drawn" 20 hud_settled
wait_for "the first frame" 20 hud_changed
# The portal's pictures are slow, the more so on a busy machine: as a person
# watching the panel would, each step waits until its status line has counted
# it. (The panel is translucent: only the plain desktop behind it keeps the
# line's pixels from changing with anything but the count.)
status_line() { grim -g "$((panel_x + 14)),$((panel_y + 33)) 276x16" "$WORK/$1.png"; }
counted() { status_line now-status && [ "$(pixel_diff "$WORK/now-status.png" "$WORK/before-status.png")" != 0 ]; }
for _ in 1 2 3 4 5 6; do
  status_line before-status
  pointer wheel 1
  wait_for "the panel to count the step" 60 counted
done
# The portal's pictures come slower than the stream's frames: Done once the
# status line has caught up with the scrolling (unchanged over two frames' time).
hud_quiet() { hud q1 && sleep 1.5 && hud q2 && [ "$(pixel_diff "$WORK/q1.png" "$WORK/q2.png")" = 0 ]; }
wait_for "the frames to catch up" 20 hud_quiet
# Done, clicked where the panel shows it.
pointer_to $((panel_x + 198 + 44)) $((panel_y + 117 - 12 - 14))
pointer down
pointer up
wait_for "the scrolled capture in the history" 20 history_is 1
result=$(ls "$history"/*[0-9].png)
pointer_to 400 300
wait_for "the pager to settle" 20 settled
cp "$WORK/b.png" "$WORK/last.png"

read -r w h <<<"$(identify -format '%w %h' "$result")"
[ "$w" = "$sel_w" ] || fail "width $w, not $sel_w"
[ "$h" -gt "$sel_h" ] || fail "height $h: nothing was stitched to the first view's $sel_h"
# The drag ends with the pointer on the band's corner, and the portal's
# pictures show the pointer: on a busy machine the first frame is taken before
# the pointer has left. Its corner is left out of the comparison.
corner="rectangle $((w - 24)),$((sel_h - 24)) $w $sel_h"
bounded convert "$result[${w}x${sel_h}+0+0]" +repage -fill black -draw "$corner" "$WORK/top.png"
bounded convert "$WORK/first.png[${w}x${sel_h}+$((x1 * 2))+$((y1 * 2))]" +repage -fill black -draw "$corner" "$WORK/first-band.png"
[ "$(pixel_diff "$WORK/top.png" "$WORK/first-band.png")" = 0 ] || fail "the top is not the first view"
[ "$(pixel_diff "$result[${w}x${sel_h}+0+$((h - sel_h))]" "$WORK/last.png[${w}x${sel_h}+$((x1 * 2))+$((y1 * 2))]")" = 0 ] ||
  fail "the bottom is not the last view"
pass
