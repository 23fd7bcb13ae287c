# The checks both desktops run once their rig is up: Quorvel's full-screen
# capture, through the Screenshot portal with the permission a user's "Allow"
# left in the store, equals the desktop's own screenshot of each output pixel
# for pixel; a refused permission says so once and writes nothing.

# The save folder, in the rig's own home: call once the rig is up.
use_save_folder() {
  folder=$HOME/Shots
  mkdir -p "$folder"
  write_preferences "$folder" true
  # The one-time notices about the desktop's shortcuts and tray would stand in every picture.
  sed -i 's/^{/{"didExplainDesktopShortcuts": true, "didOfferDesktopShortcuts": true, "didExplainMissingTray": true, /' "$XDG_CONFIG_HOME/quorvel/preferences.json"
}
files() { ls "$folder" | grep -c '\.png$' || true; }
has_files() { [ "$(files)" -ge "$1" ]; }
file_sized() { for f in "$folder"/*.png; do [ "$(identify -format %wx%h "$f")" = "$1" ] && echo "$f"; done; return 0; }

# A desktop with something on it to compare: a picture with text and edges,
# under every output; $1 draws it there in the desktop's own way.
scenery() {
  local w=$((OUT2_X + OUT2_W)) h=$(( OUT1_H > OUT2_H ? OUT1_H : OUT2_H ))
  convert -size ${w}x${h} gradient:'#30507a-#c08040' \
    -fill '#ffffff' -draw 'rectangle 60,60 520,400' -fill '#202020' -pointsize 18 \
    -draw "text 80,100 'The quick brown fox jumps'" -draw "text 80,140 'over the lazy dog 0123456789'" \
    -fill '#e04040' -draw "circle $((OUT2_X + 300)),300 $((OUT2_X + 300)),420" "$WORK/background.png"
}

# The desktop's own picture of the whole layout, once the screen holds still:
# two in a row are identical (windows have mapped, animations have ended).
settled_reference() {
  desktop_screenshot "$WORK/settle-a.png" && desktop_screenshot "$1" &&
    [ "$(pixel_diff "$WORK/settle-a.png" "$1")" = 0 ]
}
# crop PICTURE OUTPUT(1|2) RESULT: one output's part of a layout picture.
crop_output() {
  local w=OUT$2_W h=OUT$2_H x=OUT$2_X
  convert "$1" -crop "${!w}x${!h}+${!x}+0" +repage "$3"
}
# same_but_clock CAPTURE BEFORE AFTER: the capture equals the picture taken
# before it, pixel for pixel; only the top bar (CLOCK_ROWS rows, where the
# clock may turn a minute while Quorvel captures) may instead equal the one
# taken after it.
same_but_clock() {
  local rows=${CLOCK_ROWS:-0} w h d i=0 p
  w=$(identify -format %w "$1") h=$(identify -format %h "$1")
  if [ "$rows" = 0 ]; then
    d=$(pixel_diff "$1" "$2")
    [ "$d" = 0 ] || { echo "$d pixels"; return 1; }
    return 0
  fi
  for p in "$1" "$2" "$3"; do
    i=$((i + 1))
    convert "$p" -crop "${w}x$((h - rows))+0+$rows" +repage "$WORK/body$i.png"
    convert "$p" -crop "${w}x${rows}+0+0" +repage "$WORK/bar$i.png"
  done
  d=$(pixel_diff "$WORK/body1.png" "$WORK/body2.png")
  [ "$d" = 0 ] || { echo "$d pixels below the top bar"; return 1; }
  [ "$(pixel_diff "$WORK/bar1.png" "$WORK/bar2.png")" = 0 ] || [ "$(pixel_diff "$WORK/bar1.png" "$WORK/bar3.png")" = 0 ] ||
    { echo "the top bar"; return 1; }
}

# full_screen_matches: the full-screen command (Ctrl+Shift+3's) gives one file
# per output, each equal to the desktop's own picture of that output.
full_screen_matches() {
  rm -f "$folder"/*.png
  wait_for "the screen to hold still" 120 settled_reference "$WORK/before.png"
  cp "$WORK/before.png" "$WORK/clean.png"
  quorvel_client full
  wait_for "a file per output" 60 has_files 2
  desktop_screenshot "$WORK/after.png" || fail "the desktop's screenshot failed"
  local one two n why
  one=$(file_sized ${OUT1_W}x${OUT1_H} | head -1) two=$(file_sized ${OUT2_W}x${OUT2_H} | grep -vxF "$one" | head -1)
  [ -n "$one" ] && [ -n "$two" ] || fail "the files are not the outputs' sizes: $(cd "$folder" && identify -format '%f %wx%h\n' ./*.png)"
  for n in 1 2; do
    crop_output "$WORK/before.png" $n "$WORK/before$n.png"
    crop_output "$WORK/after.png" $n "$WORK/after$n.png"
  done
  why=$(CLOCK_ROWS=${CLOCK_ROWS:-0} same_but_clock "$one" "$WORK/before1.png" "$WORK/after1.png") ||
    fail "the first output differs from the desktop's picture: $why"
  why=$(CLOCK_ROWS=0 same_but_clock "$two" "$WORK/before2.png" "$WORK/after2.png") ||
    fail "the second output differs from the desktop's picture: $why"
}

# failure_is_told: a full-screen capture the desktop will not give writes
# nothing and Quorvel says so in an alert: the screen, as it was before (after
# a first capture, once its thumbnail has gone), changes outside the top bar,
# where nothing else moves.
# body_diff: how many pixels of the screen now differ from the clean one, below the top bar.
body_diff() {
  desktop_screenshot "$WORK/now.png" || return 1
  local w h rows=${CLOCK_ROWS:-0}
  w=$(identify -format %w "$WORK/now.png") h=$(identify -format %h "$WORK/now.png")
  convert "$WORK/now.png" -crop "${w}x$((h - rows))+0+$rows" +repage "$WORK/now-body.png"
  convert "$WORK/clean.png" -crop "${w}x$((h - rows))+0+$rows" +repage "$WORK/clean-body.png"
  pixel_diff "$WORK/now-body.png" "$WORK/clean-body.png"
}
screen_changed() { local d; d=$(body_diff) && [ "$d" != 0 ]; }
screen_as_it_was() { local d; d=$(body_diff) && [ "$d" = 0 ]; }
failure_is_told() {
  rm -f "$folder"/*.png
  if [ -f "$WORK/clean.png" ]; then
    wait_for "the thumbnail to go" 60 screen_as_it_was
  else
    wait_for "the screen to hold still" 120 settled_reference "$WORK/clean.png"
  fi
  quorvel_client full
  wait_for "Quorvel's alert" 60 screen_changed
  [ "$(files)" = 0 ] || fail "a capture the desktop refused wrote $(files) files"
  quorvel_answers || fail "Quorvel stopped answering after the refusal"
}

# areas_match (after full_screen_matches, with `drag` from the rig): drags over
# the frozen pictures, one on each output, give files equal to that part of
# the desktop's own picture of the clean screen.
mean_of() { convert "$1" -colorspace Gray -format '%[fx:mean]' info:; }
# Both overlays are up once each output shows its frozen picture dimmed.
overlays_shown() {
  desktop_screenshot "$WORK/now.png" || return 1
  local n
  for n in 1 2; do
    crop_output "$WORK/now.png" $n "$WORK/now$n.png"
    awk -v now="$(mean_of "$WORK/now$n.png")" -v was="$(mean_of "$WORK/before$n.png")" \
      'BEGIN { exit !(now < 0.85 * was) }' || return 1
  done
}
areas_match() {
  local x1 y1 x2 y2 shot d
  while read -r x1 y1 x2 y2; do
    wait_for "the thumbnail to go" 60 screen_as_it_was
    rm -f "$folder"/*.png
    quorvel_client area
    wait_for "the overlays" 60 overlays_shown
    # The shell animates a window as it maps; the drag waits for it to end.
    wait_for "the overlays to hold still" 60 settled_reference "$WORK/overlays.png"
    drag "$x1" "$y1" "$x2" "$y2"
    wait_for "the area's file" 60 has_files 1
    shot=$(ls "$folder"/*.png)
    [ "$(identify -format %wx%h "$shot")" = "$((x2 - x1))x$((y2 - y1))" ] ||
      fail "area $x1,$y1 is $(identify -format %wx%h "$shot"), not $((x2 - x1))x$((y2 - y1))"
    convert "$WORK/clean.png" -crop "$((x2 - x1))x$((y2 - y1))+$x1+$y1" +repage "$WORK/want.png"
    d=$(pixel_diff "$shot" "$WORK/want.png")
    [ "$d" = 0 ] || fail "the area at $x1,$y1 differs from the desktop's picture in $d pixels"
  done <<AREAS
100 100 300 250
$((OUT2_X + 200)) 150 $((OUT2_X + 420)) 460
AREAS
}
