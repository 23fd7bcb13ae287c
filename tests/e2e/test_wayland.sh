#!/usr/bin/env bash
# Quorvel on a Wayland desktop: a headless sway with outputs of scales 2 and 1,
# the desktop portals and swaybar. Full-screen and area captures equal grim's
# pictures of the same outputs; the desktop's own key binding reaches the
# running instance; Escape ends an overlay; the tray item, the one-time
# shortcuts notice and the window-capture alert appear where they should.
source "$(dirname "$0")/../support/sway-session.sh"

convert -size ${LAYOUT_W}x${LAYOUT_H} gradient:'#30507a-#c08040' \
  -fill '#ffffff' -draw 'rectangle 60,60 520,400' -fill '#202020' -pointsize 18 \
  -draw "text 80,100 'The quick brown fox jumps'" -draw "text 80,140 'over the lazy dog 0123456789'" \
  -fill '#e04040' -draw 'circle 1100,300 1100,420' -fill '#40a040' -draw 'rectangle 1300,100 1700,600' \
  "$WORK/background.png"
start_sway "$WORK/background.png"
folder=$HOME/Shots
mkdir -p "$folder"
write_preferences "$folder" true
# The pointer waits in a corner that no comparison covers: the portal's pictures show it.
pointer_to $((LAYOUT_W - 2)) $((LAYOUT_H - 2))

tree() { swaymsg -t get_tree; }
# Quorvel's floating windows (alerts, the thumbnail) and full-screen ones (the overlays).
quorvel_windows() {
  tree | python3 -c '
import json, sys
def walk(n, floating=False):
    if n.get("app_id") == "quorvel" and n.get("visible", True):
        kind = "fullscreen" if n.get("fullscreen_mode") else ("floating" if floating else "tiled")
        print(kind, n["rect"]["x"], n["rect"]["y"], n["rect"]["width"], n["rect"]["height"])
    for c in n.get("nodes", []): walk(c, floating)
    for c in n.get("floating_nodes", []): walk(c, True)
walk(json.load(sys.stdin))'
}
count_of() { quorvel_windows | grep -c "^$1" || true; }
alert_shown() { [ "$(count_of floating)" -ge 1 ]; }
# Both overlays are up once each output shows its frozen picture dimmed.
mean_of() { convert "$1" -colorspace Gray -format '%[fx:mean]' info:; }
dimmed() {
  grim -o "$1" "$WORK/now.png" &&
    awk -v now="$(mean_of "$WORK/now.png")" -v was="$(mean_of "$2")" 'BEGIN { exit !(now < 0.85 * was) }'
}
overlays_shown() {
  [ "$(count_of fullscreen)" = 2 ] && dimmed HEADLESS-1 "$WORK/ref1.png" && dimmed HEADLESS-2 "$WORK/ref2.png"
}
overlay_focused() { tree_focused_quorvel; }
tree_focused_quorvel() {
  tree | python3 -c '
import json, sys
def walk(n):
    if n.get("focused") and n.get("app_id") == "quorvel" and n.get("fullscreen_mode"): sys.exit(0)
    for c in n.get("nodes", []) + n.get("floating_nodes", []): walk(c)
walk(json.load(sys.stdin)); sys.exit(1)'
}
overlays_gone() { [ "$(count_of fullscreen)" = 0 ]; }
floating_gone() { [ "$(count_of floating)" = 0 ]; }
# No window of Quorvel's anywhere: the thumbnail, too, has gone.
windows_gone() { [ -z "$(quorvel_windows)" ]; }
close_floating() { swaymsg '[app_id="quorvel" floating] kill' >/dev/null || true; }
files() { ls "$folder" | grep -c '\.png$' || true; }
has_files() { [ "$(files)" -ge "$1" ]; }
# The references: each output at its own scale, as grim takes it.
references() { grim -o HEADLESS-1 "$WORK/ref1.png" && grim -o HEADLESS-2 "$WORK/ref2.png"; }
file_sized() { for f in "$folder"/*.png; do [ "$(identify -format %wx%h "$f")" = "$1" ] && echo "$f"; done; return 0; }
# Mean difference per channel, on 0..255, between two pictures of one size.
mean_diff() { { compare -metric MAE "$1" "$2" null: 2>&1 || true; } | sed 's/ .*//' | awk '{ printf "%.1f\n", $1 / 257 }'; }

start_quorvel
# The first start on Wayland says how the shortcuts are bound, once.
wait_for "the shortcuts notice" 20 alert_shown
close_floating
wait_for "the notice to close" 20 floating_gone
grep -q '"didExplainDesktopShortcuts": true' "$XDG_CONFIG_HOME/quorvel/preferences.json" ||
  fail "the notice was not remembered"

# The tray item is Quorvel's, registered with swaybar's watcher.
item=$(tray_items | grep -o "':[0-9.]*/StatusNotifierItem'" | head -1 | tr -d "'")
[ -n "$item" ] || fail "no tray item registered"
owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID "${item%%/*}" | sed -n 's/.*uint32 \([0-9]*\).*/\1/p')
[ "$owner" = "$QUORVEL_PID" ] || fail "the tray item belongs to $owner, not Quorvel ($QUORVEL_PID)"

# Control-Shift-3 as the desktop binds it: one file per output, at its own pixels.
references
wtype -M ctrl -M shift 3 -m shift -m ctrl
wait_for "a file per output" 30 has_files 2
full1=$(file_sized 1600x1000) full2=$(file_sized 1024x768)
[ -n "$full1" ] && [ -n "$full2" ] || fail "the files are not the outputs' sizes: $(ls "$folder")"
d=$(pixel_diff "$full1" "$WORK/ref1.png")
[ "$d" = 0 ] || fail "the scale-2 output differs from grim's picture in $d pixels"
# The portal draws every output at the largest scale; the scale-1 one comes back resampled.
d=$(mean_diff "$full2" "$WORK/ref2.png")
awk -v d="$d" 'BEGIN { exit !(d < 2.0) }' || fail "the scale-1 output differs from grim's picture by $d"
wait_for "the thumbnail to go" 30 windows_gone
rm -f "$folder"/*.png

# Area drags, one on each output.
references
while read -r x1 y1 x2 y2 size scale; do
  quorvel_client area
  wait_for "the overlays" 30 overlays_shown
  drag "$x1" "$y1" "$x2" "$y2"
  wait_for "the area's file" 30 has_files 1
  wait_for "the overlays to close" 20 overlays_gone
  shot=$(ls "$folder"/*.png)
  [ "$(identify -format %wx%h "$shot")" = "$size" ] || fail "area $x1,$y1 is $(identify -format %wx%h "$shot"), not $size"
  if [ "$scale" = 2 ]; then
    convert "$WORK/ref1.png" -crop "${size}+$((x1 * 2))+$((y1 * 2))" +repage "$WORK/want.png"
    d=$(pixel_diff "$shot" "$WORK/want.png")
    [ "$d" = 0 ] || fail "the area on the scale-2 output differs from grim's in $d pixels"
  else
    convert "$WORK/ref2.png" -crop "${size}+$((x1 - OUT2_X))+${y1}" +repage "$WORK/want.png"
    d=$(mean_diff "$shot" "$WORK/want.png")
    awk -v d="$d" 'BEGIN { exit !(d < 2.0) }' || fail "the area on the scale-1 output differs by $d"
  fi
  wait_for "the thumbnail to go" 30 windows_gone
  rm -f "$shot"
done <<'AREAS'
900 100 1100 300 200x200 1
100 100 300 250 400x300 2
AREAS

# Escape ends the overlay with nothing written.
references
quorvel_client area
wait_for "the overlays" 30 overlays_shown
wait_for "an overlay to have the keyboard" 20 overlay_focused
wtype -k Escape
wait_for "the overlays to close" 20 overlays_gone
quorvel_answers || fail "Quorvel stopped answering after Escape"
[ "$(files)" = 0 ] || fail "Escape wrote a file"

# No window list on Wayland: window capture says so in one alert, and writes nothing.
quorvel_client window
wait_for "the window-capture alert" 20 alert_shown
[ "$(count_of fullscreen)" = 0 ] || fail "window capture showed overlays"
close_floating
wait_for "the alert to close" 20 floating_gone
[ "$(files)" = 0 ] || fail "window capture wrote a file"

# A second start keeps quiet about the shortcuts.
stop_quorvel
start_quorvel
quorvel_client full
wait_for "the files" 30 has_files 2
[ "$(count_of floating)" -le 1 ] || fail "a second notice"

# A pin moves with a drag: the compositor does the moving.
pin_rect() {
  tree | python3 -c '
import json, sys
def walk(n):
    if n.get("app_id") == "quorvel" and n.get("name") == "Quorvel Pin":
        print(n["rect"]["x"], n["rect"]["y"], n["rect"]["width"], n["rect"]["height"]); sys.exit(0)
    for c in n.get("nodes", []) + n.get("floating_nodes", []): walk(c)
walk(json.load(sys.stdin)); sys.exit(1)'
}
quorvel_client pin
wait_for "the pin" 20 pin_rect
read -r px py pw ph < <(pin_rect)
pin_moved() { read -r nx _ < <(pin_rect) && [ "$nx" -ge $((px + 100)) ]; }
# As a person drags: on and on until the window is where it should be.
x=$((px + pw / 2)) y=$((py + ph / 2))
pointer_to $x $y
pointer down
for step in $(seq 1 60); do
  pin_moved && break
  x=$((x + 5))
  pointer_to $x $y
done
pointer up
pin_moved || fail "the pin did not follow the drag: $(quorvel_windows | tr '\n' ';') now at $(pin_rect)"
pass
