#!/usr/bin/env bash
# The area and window overlays on two monitors of scales 2 and 1 (and 1.5 and 1), whichever
# monitor the pointer is on when the key is pressed: the person presses the key
# where the pointer happens to be, then goes to the other monitor or stays, and
# drags or clicks there. The cover shows a selection as the screen was, each
# file is exactly the chosen pixels of the screen at the density of the
# monitor they lie on, and each thumbnail is drawn whole; a window across both
# monitors is picked on either part; Escape leaves no cover behind. One X
# server; each layout is set on it in turn, with Quorvel started afresh.
source "$(dirname "$0")/../support/xvfb-session.sh"
source "$(dirname "$0")/../support/covers.sh"
start_display 2560x2048
folder=$HOME/Shots
mkdir -p "$folder"
write_preferences "$folder" true
sed -i 's/}$/, "windowShadow": false}/' "$XDG_CONFIG_HOME/quorvel/preferences.json"
xsetroot -bitmap /usr/include/X11/bitmaps/gray3 -fg '#dd3311' -bg '#113355'


# The key pressed at KEY_X KEY_Y with the covers then up, the screen as it was
# just before kept in screen.ppm.
press_key_at() {
  wait_screen_settled
  cp "$WORK/settle-b.ppm" "$WORK/screen.ppm"
  timeout 5 xdotool mousemove "$1" "$2"
  timeout 5 xdotool key "$3"
  wait_for "$4: an overlay on each monitor" 10 overlays_are 2
}
# The thumbnail drawn over its whole window, whatever monitor the last one was
# on: the middle of its right and bottom edges shows its light border.
thumbnail_whole() {
  local id w h x y
  id=$(window_named "Quorvel Preview")
  [ -n "$id" ] || return 1
  read -r w h x y < <(xwininfo -id "$id" | awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
    /Width/ { w = $2 } /Height/ { h = $2 } END { print w, h, x, y }')
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$WORK/thumbnail.png"
  convert "$WORK/thumbnail.png" -format "%[pixel:p{$((w - 1)),$((h / 2))}] %[pixel:p{$((w / 2)),$((h - 1))}]\n" info: |
    awk '{ for (i = 1; i <= NF; i++) { split($i, c, /[(,)]/); if (c[2] < 160 || c[3] < 160 || c[4] < 160) exit 1 } }'
}
# After the choice: the new file, the covers gone, and the thumbnail that ends the flow.
the_new_file() {
  wait_for "$1: the capture file" 10 files_are $(($2 + 1))
  wait_for "$1: the overlays to go" 10 overlays_are 0
  wait_for "$1: the thumbnail" 10 window_named "Quorvel Preview"
  wait_for "$1: the thumbnail drawn whole" 10 thumbnail_whole
  shot=$(ls -t "$folder"/*.png | head -1)
}

cover_shows() {
  import -window root -crop "${3}x${4}+${1}+${2}" +repage "$WORK/cover.png" &&
    [ "$(pixel_diff "$WORK/cover.png" "$WORK/screen.ppm[${3}x${4}+${1}+${2}]")" = 0 ]
}

# area ROW KEY_X KEY_Y X1 Y1 X2 Y2 DPI: a drag from (X1, Y1) to (X2, Y2), native pixels.
area() {
  local row=$1 before w h x y
  before=$(files)
  press_key_at "$2" "$3" ctrl+shift+1 "$row"
  x=$(($4 < $6 ? $4 : $6)) y=$(($5 < $7 ? $5 : $7))
  w=$(($4 + $6 - 2 * x)) h=$(($5 + $7 - 2 * y))
  timeout 5 xdotool mousemove "$4" "$5" mousedown 1 mousemove $((($4 + $6) / 2)) $((($5 + $7) / 2)) mousemove "$6" "$7"
  # Before the button is let go, the cover shows the selection undimmed: the
  # frozen screen's own pixels, neither resampled nor shifted.
  wait_for "$row: the cover to show the selection as the screen was" 10 cover_shows "$x" "$y" "$w" "$h"
  timeout 5 xdotool mouseup 1
  the_new_file "$row" "$before"
  [ "$(identify -format '%w %h' "$shot")" = "$w $h" ] || fail "$row: $(identify -format '%w %h' "$shot"), not $w $h"
  [ "$(dpi "$shot")" = "$8" ] || fail "$row: $(dpi "$shot") dpi, not $8"
  [ "$(pixel_diff "$shot" "$WORK/screen.ppm[${w}x${h}+${x}+${y}]")" = 0 ] || fail "$row: pixels differ from the screen"
}

# pick ROW KEY_X KEY_Y WINDOW DPI [left|right|corner]: a click in the middle of
# the window, 20 pixels in from its left or right edge, or on its top-left
# pixel. A DPI of - is not checked.
pick() {
  local row=$1 before w h x y cx cy
  before=$(files)
  read -r w h x y < <(frame_of "$4")
  cy=$((y + h / 2))
  case "${6:-}" in
    left) cx=$((x + 20)) ;;
    right) cx=$((x + w - 20)) ;;
    corner) cx=$x cy=$y ;;
    *) cx=$((x + w / 2)) ;;
  esac
  press_key_at "$2" "$3" ctrl+shift+2 "$row"
  timeout 5 xdotool mousemove "$cx" "$cy" click 1
  the_new_file "$row" "$before"
  [ "$(identify -format '%w %h' "$shot")" = "$w $h" ] || fail "$row: $(identify -format '%w %h' "$shot"), not $w $h"
  [ "$5" = - ] || [ "$(dpi "$shot")" = "$5" ] || fail "$row: $(dpi "$shot") dpi, not $5"
  [ "$(pixel_diff "$shot" "$WORK/screen.ppm[${w}x${h}+${x}+${y}]")" = 0 ] || fail "$row: pixels differ from the screen"
}

# escape ROW KEY_X KEY_Y X Y: the key, the pointer to (X, Y), Escape.
escape() {
  local before
  before=$(files)
  press_key_at "$2" "$3" "$4" "$1"
  timeout 5 xdotool mousemove "$5" "$6" key Escape
  wait_for "$1: the overlays to go" 10 overlays_are 0
}

# The window's own width and place, without the window manager's frame: W X Y.
client_of() {
  xwininfo -id "$1" | awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
    /Width/ { w = $2 } END { print w, x, y }'
}
# editor_fits ROW MONITOR: a click on the thumbnail opens the editor on that
# monitor (xrandr geometry), narrower than the toolbar's one row: the window
# lies wholly on it, the toolbar takes a second row, and Done, at its right
# end, closes the editor.
editor_fits() {
  local editor w h x y mw mh mx my
  read -r mw mh mx my < <(sed 's|/[0-9]*||g; s|[x+]| |g' <<<"$2")
  read -r w x y < <(client_of "$(window_named "Quorvel Preview")")
  timeout 5 xdotool mousemove $((x + w / 2)) $((y + 20)) click 1
  wait_for "$1: the editor" 10 window_named "Quorvel — Markup"
  editor=$(window_named "Quorvel — Markup")
  wait_for "$1: the editor drawn" 10 bash -c "xwininfo -id $editor | grep -q 'Map State: IsViewable'"
  read -r w h x y < <(frame_of "$editor")
  [ "$x" -ge "$mx" ] && [ "$y" -ge "$my" ] && [ $((x + w)) -le $((mx + mw)) ] && [ $((y + h)) -le $((my + mh)) ] ||
    fail "$1: the editor at ${w}x${h}+$x+$y is not within the monitor $2"
  read -r w x y < <(client_of "$editor")
  # The second row's middle, just inside Done's right edge, 12 points from the window's.
  timeout 5 xdotool mousemove $((x + w - 17)) $((y + 60)) click 1
  wait_for "$1: Done to close the editor" 10 bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^Quorvel — Markup\$')\" ]"
}

# One layout per line: name, the two monitors (xrandr geometry, scale), the
# place on each where the key is pressed, a drag on each (native pixels) and a
# window on each, one across both (- for none), and where the window on B is
# clicked when the key was pressed on A (see pick). Nothing lies in a monitor's
# bottom-right corner, where the thumbnail of the last capture shows until the
# next capture takes it away.
# X has no negative root coordinates: in 2-below-1 the monitor above is the
# one left of and above the primary, negative in the window list's points.
# At 1.5 Qt hands the widgets pointer positions in whole points of the cover
# holding the grab, but the selection and the pick go by the pixel itself:
# with the key pressed on A, the drags on A begin and end between whole points
# (202 = 134.67 points), and the window on B lies a third of a point from a
# whole one (1652, 551), where a click on its top-left pixel is Qt's rounding
# away from missing it.
layouts=(
  "2-beside-1  1600/423x1024/271+0+0   2 960/254x1024/271+1600+0   1  700 600  2100 600   200 150 700 450    1700 120 2050 440   300x200+150+550 240x180+1750+550 300x100+1400+480 middle"
  "1-beside-2  960/254x1024/271+0+0    1 1600/423x1024/271+960+0   2  500 600  1800 600   100 150 450 470    1100 120 1600 420   240x180+100+550 300x200+1150+550 300x100+800+480 middle"
  "2-below-1   1600/423x1024/271+960+1024 2 960/254x1024/271+0+0  1  1800 1600 500 600  1100 1150 1600 1450 100 150 450 470   300x200+1150+1550 240x180+100+550 - middle"
  "1.5-beside-1 1500/396x1200/317+0+0  1.5 960/254x1024/271+1500+0  1  700 600  2000 600   202 151 703 452    1602 120 1950 441   300x200+150+550 240x180+1652+551 300x100+1340+480 corner"
)
# Qt keeps a fractional scale as it is given (its own default in Qt 6, said for clarity).
export QT_SCALE_FACTOR_ROUNDING_POLICY=PassThrough
dpi_of() { awk -v s="$1" 'BEGIN { printf "%d", 72 * s + 0.5 }'; }

for i in "${!layouts[@]}"; do
  read -r name geo_a scale_a geo_b scale_b ka_x ka_y kb_x kb_y \
    a_x1 a_y1 a_x2 a_y2 b_x1 b_y1 b_x2 b_y2 win_a win_b win_ab click_b <<<"${layouts[i]}"
  # The first monitor takes over the screen's own output and is the primary,
  # as RandR marks the monitor of the primary output.
  xrandr --setmonitor "*A$i" "$geo_a" screen >/dev/null
  xrandr --setmonitor "B$i" "$geo_b" none >/dev/null
  export QT_SCREEN_SCALE_FACTORS="A$i=$scale_a;B$i=$scale_b"
  xlogo -geometry "$win_a" -title "A $name" &
  logo_a=$!
  xlogo -geometry "$win_b" -title "B $name" -fg '#117711' &
  logo_b=$!
  PIDS+=($logo_a $logo_b)
  logo_ab=
  if [ "$win_ab" != - ]; then
    xlogo -geometry "$win_ab" -title "AB $name" -fg '#771177' &
    logo_ab=$!
    PIDS+=($logo_ab)
    wait_for "the window across both" $STARTUP_BOUND window_named "AB $name"
  fi
  wait_for "the window on A" $STARTUP_BOUND window_named "A $name"
  wait_for "the window on B" $STARTUP_BOUND window_named "B $name"
  start_quorvel
  dpi_a=$(dpi_of "$scale_a") dpi_b=$(dpi_of "$scale_b")
  before=$(files)

  area "$name: key on A, drag on A" "$ka_x" "$ka_y" "$a_x1" "$a_y1" "$a_x2" "$a_y2" "$dpi_a"
  area "$name: key on A, drag on B" "$ka_x" "$ka_y" "$b_x2" "$b_y2" "$b_x1" "$b_y1" "$dpi_b"
  area "$name: key on B, drag on A" "$kb_x" "$kb_y" "$a_x2" "$a_y1" "$a_x1" "$a_y2" "$dpi_a"
  area "$name: key on B, drag on B" "$kb_x" "$kb_y" "$b_x1" "$b_y1" "$b_x2" "$b_y2" "$dpi_b"
  # B of 2 beside 1 is 960 pixels at 1: narrower than the editor's toolbar.
  [ "$name" != 2-beside-1 ] || editor_fits "$name: the editor on B" "$geo_b"
  pick "$name: key on A, pick on B" "$ka_x" "$ka_y" "$(window_named "B $name")" "$dpi_b" "$click_b"
  pick "$name: key on B, pick on A" "$kb_x" "$kb_y" "$(window_named "A $name")" "$dpi_a"
  picks=2
  if [ -n "$logo_ab" ]; then
    # A on the left: the window's left edge is on A, its right edge on B.
    pick "$name: key on A, pick across on B" "$ka_x" "$ka_y" "$(window_named "AB $name")" - right
    pick "$name: key on B, pick across on A" "$kb_x" "$kb_y" "$(window_named "AB $name")" - left
    picks=4
  fi
  escape "$name: area, key on A, Escape on B" "$ka_x" "$ka_y" ctrl+shift+1 "$kb_x" "$kb_y"
  escape "$name: picker, key on B, Escape on A" "$kb_x" "$kb_y" ctrl+shift+2 "$ka_x" "$ka_y"
  [ "$(files)" = $((before + 4 + picks)) ] || fail "$name: Escape delivered a file: $(ls "$folder")"

  stop_quorvel
  signal_own TERM "$logo_a"
  signal_own TERM "$logo_b"
  [ -z "$logo_ab" ] || signal_own TERM "$logo_ab"
  xrandr --delmonitor "A$i" >/dev/null
  xrandr --delmonitor "B$i" >/dev/null
done
pass
