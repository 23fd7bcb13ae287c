#!/usr/bin/env bash
# A click on the thumbnail opens the editor; a rectangle drawn there and saved
# lands in a new PNG over the capture's own pixels, with the capture's density.
# Discard then removes the capture's file and our image from the clipboard,
# but never what another program put there since. Marks drawn on a third
# capture outlive a kill -9: the next start offers them, and they come back
# as marks that can still be changed.
source "$(dirname "$0")/../support/xvfb-session.sh"
start_display 1280x800
xsetroot -solid '#884422'
folder=$HOME/Pictures/Shots
mkdir -p "$folder"
write_preferences "$folder" true
start_quorvel

wait_screen_settled
xdotool key ctrl+shift+3
wait_for "the capture file" 10 bash -c "ls '$folder' | grep -q '^Screenshot .*\.png$'"
capture=$(ls "$folder"/Screenshot*.png)
wait_for "the thumbnail" 5 window_named "Quorvel Preview"
eval "$(xdotool getwindowgeometry --shell "$(window_named "Quorvel Preview")")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1

# xwininfo gives the client area's own place; the window manager's frame lies around it.
geometry_of() {
  local info
  info=$(xwininfo -id "$1")
  X=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
  WIDTH=$(awk '/Width:/ {print $NF}' <<<"$info")
  HEIGHT=$(awk '/Height:/ {print $NF}' <<<"$info")
}
editor_title="Quorvel — Markup"
wait_for "the editor window" 10 window_named "$editor_title"
editor=$(window_named "$editor_title")
wait_for "the editor to be drawn" 10 bash -c "xwininfo -id $editor | grep -q 'Map State: IsViewable'"
geometry_of "$editor"
echo "editor at ${WIDTH}x${HEIGHT}+$X+$Y" >&2
read -r iw ih < <(identify -format '%w %h\n' "$capture")
# Where the canvas shows the capture: fitted below the 48-point toolbar, centred.
read -r s ox oy < <(python3 -c "
w, h, iw, ih = $WIDTH, $HEIGHT - 48, $iw, $ih
s = min(w / iw, h / ih)
print(s, (w - iw * s) / 2, 48 + (h - ih * s) / 2)")
# A rectangle from image (200, 150) to (600, 450), dragged in view points.
read -r x0 y0 x1 y1 < <(python3 -c "
s, ox, oy = $s, $ox, $oy
print(*[round(v) for v in (ox + 200 * s, oy + 150 * s, ox + 600 * s, oy + 450 * s)])")
# The Rectangle tool: the third of the 28-point tool buttons, 12 points in from the left.
xdotool mousemove $((X + 12 + 28 * 2 + 14)) $((Y + 24)) click 1
xdotool mousemove $((X + x0)) $((Y + y0)) mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((X + x0 + (x1 - x0) * step / 8)) $((Y + y0 + (y1 - y0) * step / 8))
done
xdotool mouseup 1
import -window root "$WORK/editor-drawn.png"
echo "drag $x0,$y0 -> $x1,$y1 at zoom $s offset $ox,$oy" >&2
xdotool key ctrl+s
wait_for "the edited file" 10 bash -c "[ \$(ls '$folder' | grep -c '^Screenshot .*\.png$') -eq 2 ]"
edited=$(ls "$folder"/Screenshot*.png | grep -vxF "$capture")
# The file is complete once renamed into place; identify reads it whole.
[ "$(identify -format '%wx%h' "$edited")" = "${iw}x${ih}" ] || fail "edited image is $(identify -format '%wx%h' "$edited")"
[ "$(identify -units PixelsPerInch -format '%x' "$edited" | cut -d. -f1)" = 72 ] || fail "density is not 72 dpi"

# The points where the stroke lies, in image pixels: whatever the zoom, the
# mark spans image (200, 150)–(600, 450) up to the rounding of the drag.
read -r ix0 iy0 ix1 iy1 < <(python3 -c "
s, ox, oy = $s, $ox, $oy
print(*[round(v) for v in (($x0 - ox) / s, ($y0 - oy) / s, ($x1 - ox) / s, ($y1 - oy) / s)])")
red() { convert "$edited" -format "%[fx:u.p{$1,$2}.r>0.9 && u.p{$1,$2}.g<0.35 && u.p{$1,$2}.b<0.3 ? 1 : 0]" info:; }
for p in "$(( (ix0 + ix1) / 2 )) $iy0" "$(( (ix0 + ix1) / 2 )) $iy1" "$ix0 $(( (iy0 + iy1) / 2 ))" "$ix1 $(( (iy0 + iy1) / 2 ))"; do
  [ "$(red $p)" = 1 ] || fail "no stroke colour at $p (edited pixel $(convert "$edited" -format "%[pixel:u.p{${p/ /,}}]" info:))"
done
# Outside a band around the stroke, every pixel is the capture's.
band=12
inside=$(convert "$capture" "$edited" -compose difference -composite -crop \
  "$((ix1 - ix0 - 2 * band))x$((iy1 - iy0 - 2 * band))+$((ix0 + band))+$((iy0 + band))" -threshold 0 \
  -format '%[fx:mean*w*h]' info:)
outside=$(convert "$capture" "$edited" -compose difference -composite -threshold 0 \
  -fill black -draw "rectangle $((ix0 - band)),$((iy0 - band)) $((ix1 + band)),$((iy1 + band))" \
  -format '%[fx:mean*w*h]' info:)
[ "${outside%.*}" = 0 ] || fail "$outside pixels changed away from the stroke"
[ "${inside%.*}" = 0 ] || fail "$inside pixels changed inside the rectangle"
[ -f "$capture" ] || fail "saving the edit touched the capture's own file"

# Discard: the trash button follows the twelve tools, swatches, S / M / L, Undo and Redo.
discard() {
  xdotool mousemove $((X + 676 + 14)) $((Y + 24)) click 1
  wait_for "the discard question" 10 window_named Quorvel
  xdotool windowactivate --sync "$(window_named Quorvel)" key Return
  wait_for "the editor to close" 10 bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^$editor_title\$')\" ]"
}
xclip -selection clipboard -t image/png -o | cmp -s - "$capture" || fail "the capture is not on the clipboard"
discard
[ ! -e "$capture" ] || fail "discard left the capture's file"
[ -f "$edited" ] || fail "discard removed the edited file"
if xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q image/png; then fail "discard left our image on the clipboard"; fi

# A second capture; another program copies text before the discard.
xdotool key ctrl+shift+3
wait_for "the second capture" 10 bash -c "ls '$folder' | grep -c '^Screenshot .*\.png$' | grep -qx 2"
second=$(ls "$folder"/Screenshot*.png | grep -vxF "$edited")
wait_for "the thumbnail" 5 window_named "Quorvel Preview"
geometry_of "$(window_named "Quorvel Preview")"
xdotool mousemove $((X + 40)) $((Y + 40)) click 1
wait_for "the second editor" 10 window_named "$editor_title"
editor=$(window_named "$editor_title")
wait_for "the second editor to be drawn" 10 bash -c "xwininfo -id $editor | grep -q 'Map State: IsViewable'"
geometry_of "$editor"
echo "the user's own text" | timeout 5 xclip -selection clipboard 2>/dev/null
wait_for "the other program's clipboard" 5 bash -c "xclip -selection clipboard -o | grep -q \"user's own\""
discard
[ ! -e "$second" ] || fail "discard left the second capture's file"
[ "$(timeout 5 xclip -selection clipboard -o)" = "the user's own text" ] || fail "discard cleared another program's clipboard"
# The third capture: a rectangle drawn with the tool's key, then Quorvel is killed.
history=$XDG_DATA_HOME/quorvel/History
xdotool key ctrl+shift+3
wait_for "the third thumbnail" 10 window_named "Quorvel Preview"
geometry_of "$(window_named "Quorvel Preview")"
xdotool mousemove $((X + 40)) $((Y + 40)) click 1
wait_for "the third editor" 10 window_named "$editor_title"
editor=$(window_named "$editor_title")
wait_for "the third editor to be drawn" 10 bash -c "xwininfo -id $editor | grep -q 'Map State: IsViewable'"
# View points of image point ($1, $2) in the editor's canvas, on the screen.
on_canvas() {
  python3 -c "
w, h, iw, ih = $WIDTH, $HEIGHT - 48, $iw, $ih
s = min(w / iw, h / ih)
print(round($X + (w - iw * s) / 2 + $1 * s), round($Y + 48 + (h - ih * s) / 2 + $2 * s))"
}
geometry_of "$editor"
xdotool windowactivate --sync "$editor" key r
read -r ax ay < <(on_canvas 300 200)
read -r bx by < <(on_canvas 700 500)
xdotool mousemove "$ax" "$ay" mousedown 1
for step in 1 2 3 4 5 6 7 8; do xdotool mousemove $((ax + (bx - ax) * step / 8)) $((ay + (by - ay) * step / 8)); done
xdotool mouseup 1
kept_marks() { cat "$history"/*.marks.json 2>/dev/null; }
wait_for "the marks kept beside the history copy" 10 bash -c "$(declare -f kept_marks); history='$history'; kept_marks | grep -q '\"unfinished\": true' && kept_marks | grep -q '\"rectangle\"'"
stop_quorvel KILL
start_quorvel
wait_for "the offer to reopen" 20 window_named Quorvel
xdotool windowactivate --sync "$(window_named Quorvel)" key Return
wait_for "the reopened editor" 10 window_named "$editor_title"
editor=$(window_named "$editor_title")
wait_for "the reopened editor to be drawn" 10 bash -c "xwininfo -id $editor | grep -q 'Map State: IsViewable'"
geometry_of "$editor"
before=$(ls "$folder" | grep -c '^Screenshot .*\.png$')
xdotool windowactivate --sync "$editor" key ctrl+s
wait_for "the reopened edit saved" 10 bash -c "[ \$(ls '$folder' | grep -c '^Screenshot .*\.png$') -gt $before ]"
reopened=$(ls -t "$folder"/Screenshot*.png | head -1)
wait_for "the saved file complete" 10 identify "$reopened"
edited=$reopened
[ "$(red 500 200)" = 1 ] || fail "the reopened capture has no rectangle (pixel $(convert "$reopened" -format '%[pixel:u.p{500,200}]' info:))"
# Still a mark of its own: selected and deleted, it is gone from the kept marks.
read -r cx cy < <(on_canvas 500 350)
xdotool key v mousemove "$cx" "$cy" click 1 key Delete
wait_for "the mark deleted from the kept marks" 10 bash -c "$(declare -f kept_marks); history='$history'; ! kept_marks | grep -q '\"rectangle\"'"
pass
