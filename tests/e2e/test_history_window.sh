#!/usr/bin/env bash
# "quorvel history" shows the Recent Captures window with one tile per capture;
# "Delete" in a tile's context menu removes that capture's file, and the small
# thumbnail each capture was given beside it at capture time.
source "$(dirname "$0")/../support/xvfb-session.sh"
start_display 1280x800
xsetroot -solid '#663355'
write_preferences "" true
start_quorvel
history=$XDG_DATA_HOME/quorvel/History

wait_screen_settled
# Each press once the capture before it has shown its thumbnail, as a person
# waits to see it: a press while a capture is still being delivered is dropped.
# The thumbnail of the one before goes first, so the one showing is the new one.
for i in 1 2 3; do
  xdotool key ctrl+shift+3
  wait_for "history file $i" 10 bash -c "[ \$(ls '$history' 2>/dev/null | grep -c '[0-9]\.png\$') -ge $i ]"
  wait_for "the thumbnail of capture $i" 10 window_named "Quorvel Preview"
done
newest=$(ls "$history"/*[0-9].png | sort | tail -1)
wait_for "the thumbnails kept at capture" 10 bash -c "[ \$(ls '$history' | grep -c '\.thumb\.png\$') = 3 ]"

timeout 10 "$QUORVEL_BIN" history || fail "the history command"
wait_for "the Recent Captures window" 10 window_named "Recent Captures"
win=$(window_named "Recent Captures")
read -r WX WY WW < <(xwininfo -id "$win" |
  awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} END{print x, y, w}')
[ "$WW" = 720 ] || fail "window width $WW"

# Tiles in the first row whose thumbnail shows the captured screen: runs of the
# desktop's colour at least 100 pixels wide across the thumbnails' middle.
tiles_shown() {
  import -window root "$WORK/shot.png"
  convert "$WORK/shot.png" -crop "${WW}x1+${WX}+$((WY + 14 + 65))" +repage -depth 8 txt:- |
    awk 'NR > 1 { if ($3 == "#663355") { run++ } else { if (run >= 100) n++; run = 0 } }
         END { if (run >= 100) n++; print n + 0 }'
}
tiles_are() { [ "$(tiles_shown)" = "$1" ]; }
wait_for "three thumbnails" 10 tiles_are 3
cp "$WORK/shot.png" "$WORK/three-tiles.png"

# The visible window of ours whose top-left corner is at the given point.
window_at() {
  local w
  for w in $(xdotool search --onlyvisible --class quorvel); do
    xwininfo -id "$w" | awk -v x="$1" -v y="$2" -v id="$w" '
      /Absolute upper-left X/{ax=$4} /Absolute upper-left Y/{ay=$4} /Height:/{h=$2}
      END { if (ax == x && ay == y) { print id, h; found = 1 } exit !found }' && return 0
  done
  return 1
}

# The newest capture is the first tile: right-click it, then "Delete", the menu's last item.
cx=$((WX + 14 + 100)) cy=$((WY + 14 + 65))
xdotool mousemove "$cx" "$cy" click 3
wait_for "the context menu" 5 window_at "$cx" "$cy"
read -r menu menu_h < <(window_at "$cx" "$cy")
xdotool mousemove "$((cx + 40))" "$((cy + menu_h - 12))" click 1

wait_for "the newest capture's file to go" 5 bash -c "[ ! -e '$newest' ]"
# Its companions go right after it: the PNG is removed first, so that a removal
# that fails keeps them with it.
wait_for "the deleted capture's thumbnail to go" 5 bash -c "[ ! -e '${newest%.png}.thumb.png' ]"
[ "$(ls "$history" | grep -c '[0-9]\.png$')" = 2 ] || fail "other history files went too"
wait_for "two thumbnails" 10 tiles_are 2
pass
