#!/usr/bin/env bash
# Full-screen and window captures equal the screen's pixels whichever optional
# extensions the X server offers. Each row runs in a process of its own.
source "$(dirname "$0")/../support/xvfb-session.sh"
source "$(dirname "$0")/../support/x-variants.sh"
probe=${CAPTURE_PROBE:?set by the test runner}

if [ $# -lt 2 ]; then
  #         row name     Xvfb arguments
  rows=("all-extensions|"
        "no-MIT-SHM|-extension MIT-SHM"
        "no-Composite|-extension Composite"
        "no-RANDR|-extension RANDR"
        "compositor|")
  failed=()
  for row in "${rows[@]}"; do
    name=${row%%|*}
    # shellcheck disable=SC2086
    timeout 300 bash "$0" "$QUORVEL_BIN" "$name" ${row#*|} || failed+=("$name")
  done
  [ ${#failed[@]} -eq 0 ] || fail "rows failed: ${failed[*]}"
  pass
  exit 0
fi

row=$2
# With KEEP_WORK=1 a row keeps a picture of its screen as it ended.
trap '[ "${KEEP_WORK:-0}" = 1 ] && import -window root "$WORK/at-exit.png" 2>/dev/null; cleanup' EXIT
shift 2
start_display 1280x800 "$@"
for ext in MIT-SHM Composite RANDR; do
  if [ "$row" = "no-$ext" ] && xdpyinfo -queryExtensions | grep -q "^ *$ext"; then fail "$ext still present"; fi
done
xsetroot -solid '#446622'
if [ "$row" = compositor ]; then
  "$probe" compositor "$WORK/compositor-ready" &
  PIDS+=($!)
  wait_for "the compositor" $STARTUP_BOUND test -e "$WORK/compositor-ready"
fi
xmessage -geometry +220+160 -title "Variant Window" "Some text for the window capture" &
PIDS+=($!)
wait_for "the window" $STARTUP_BOUND window_named "Variant Window"
folder=$HOME/Shots
mkdir -p "$folder"
write_preferences "$folder" true
start_quorvel_in_tray

wait_screen_settled
cp "$WORK/settle-b.ppm" "$WORK/screen.png"
xdotool key ctrl+shift+3
wait_for "the capture file" 30 bash -c "ls '$folder' | grep -q '^Screenshot.*\.png$'"
shot=$(ls "$folder"/Screenshot*.png | head -1)
[ "$(identify -format '%w %h' "$shot")" = "1280 800" ] || fail "$row: full screen has the wrong size"
[ "$(pixel_diff "$shot" "$WORK/screen.png")" = 0 ] || fail "$row: full-screen pixels differ from the screen"

wait_for "the thumbnail to go" 15 bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^Quorvel Preview\$')\" ]"
wait_screen_settled
line=$(timeout 10 "$probe" list | awk -F'\t' '$2 == "Variant Window"')
[ -n "$line" ] || fail "$row: the window is not listed"
read -r x y w h < <(cut -f5 <<<"$line")
timeout 10 "$probe" window "Variant Window" "$WORK/window.png" || fail "$row: window capture failed"
[ "$(identify -format '%w %h' "$WORK/window.png")" = "$w $h" ] || fail "$row: window capture is not the frame's size"
[ "$(pixel_diff "$WORK/window.png" "$WORK/settle-b.ppm[${w}x${h}+${x}+${y}]")" = 0 ] ||
  fail "$row: window pixels differ from the screen"
echo "row $row: ok"
