#!/usr/bin/env bash
# Each capture lands in the history and shows a thumbnail, which never shows up in the next capture.
source "$(dirname "$0")/../support/xvfb-session.sh"
start_display 1280x800
xsetroot -solid '#663355'
write_preferences "" true
start_quorvel
history=$XDG_DATA_HOME/quorvel/History

wait_screen_settled
cp "$WORK/settle-b.ppm" "$WORK/before.ppm"
xdotool key ctrl+shift+3
wait_for "the first history file" 10 bash -c "ls '$history' 2>/dev/null | grep -q '[0-9]\.png$'"
first=$(ls "$history"/*[0-9].png)
[[ $(basename "$first") =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{3}\.png$ ]] || fail "bad history name: $first"
[ "$(pixel_diff "$first" "$WORK/before.ppm")" = 0 ] || fail "history pixels differ from the screen"
xclip -selection clipboard -t image/png -o >"$WORK/clip.png"
cmp -s "$WORK/clip.png" "$first" || fail "history and clipboard hold different bytes"

wait_for "the thumbnail" 5 window_named "Quorvel Preview"
thumb=$(window_named "Quorvel Preview")
eval "$(xdotool getwindowgeometry --shell "$thumb")"
# 1280 × 800 points fit to 260 × 162.5, 16 points in from the corner (trayer's strut is at the top).
[ "$WIDTH" = 260 ] && [ $((X + WIDTH)) = $((1280 - 16)) ] && [ $((Y + HEIGHT)) = $((800 - 16)) ] ||
  fail "thumbnail at ${WIDTH}x${HEIGHT}+${X}+${Y}"
# A window is mapped before it is painted, so the screen is polled.
thumbnail_drawn() {
  import -window root "$WORK/with-thumb.png" && [ "$(pixel_diff "$WORK/with-thumb.png" "$WORK/before.ppm")" != 0 ]
}
wait_for "the thumbnail to be drawn on the screen" 5 thumbnail_drawn

# Within six seconds: the thumbnail goes before the capture is taken.
xdotool key ctrl+shift+3
wait_for "the second history file" 10 bash -c "[ \$(ls '$history' | grep -c '[0-9]\.png$') -eq 2 ]"
second=$(ls "$history"/*[0-9].png | sort | tail -1)
# Where the pixels differ tells the thumbnail from some other change on the screen.
[ "$(pixel_diff "$second" "$WORK/before.ppm")" = 0 ] ||
  fail "the thumbnail was part of the second capture: it differs from the screen in" \
    "$(convert "$second" "$WORK/before.ppm" -compose difference -composite -trim -format '%wx%h%O' info: 2>&1)" \
    "(the thumbnail was at ${WIDTH}x${HEIGHT}+${X}+${Y})"

# It disappears by itself after six seconds.
wait_for "the thumbnail to go" 10 bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^Quorvel Preview\$')\" ]"
pass
