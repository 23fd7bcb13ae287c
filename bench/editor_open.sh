#!/usr/bin/env bash
# Times a click on the thumbnail of a 3840×2160 capture until the markup
# editor's toolbar is on the screen (pixel_watch on the root window), and the
# CPU time Quorvel spent meanwhile; the median of RUNS editors.
# Usage: bench/editor_open.sh path/to/quorvel [runs]
source "$(dirname "$0")/../tests/support/xvfb-session.sh"
RUNS=${2:-5}
start_display 3840x2160
tools=$(dirname "$QUORVEL_BIN")/bench
page=$WORK/page.png
"$tools/make_page" 3840 2160 "$page" page || fail "could not paint the desktop"
display -window root "$page" || true
folder=$HOME/Shots
mkdir -p "$folder"
write_preferences "$folder" true
start_quorvel
wait_screen_settled
cpu_ms() { awk '{ print ($14 + $15) * 1000 / '"$(getconf CLK_TCK)"' }' "/proc/$QUORVEL_PID/stat"; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
walls=() cpus=()
for ((run = 1; run <= RUNS; run++)); do
  xdotool key ctrl+shift+3
  wait_for "the thumbnail" 20 window_named "Quorvel Preview"
  eval "$(xdotool getwindowgeometry --shell "$(window_named "Quorvel Preview")")"
  # The middle of the editor's toolbar, which the capture of the page never has there.
  "$tools/pixel_watch" 1920 130 >"$WORK/watch" &
  watcher=$!
  wait_for "the watcher" 5 grep -q ready "$WORK/watch"
  before_cpu=$(cpu_ms)
  start=$(date +%s%3N)
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  wait "$watcher" || fail "the editor's toolbar never appeared"
  drawn=$(tail -1 "$WORK/watch")
  walls+=($((drawn - start)))
  cpus+=($(awk -v a="$(cpu_ms)" -v b="$before_cpu" 'BEGIN { print int(a - b) }'))
  editor=$(window_named "Quorvel — Markup")
  xdotool windowactivate --sync "$editor" key Escape
  xdotool windowclose "$editor" 2>/dev/null || xdotool windowkill "$editor"
  wait_for "the editor to close" 10 bash -c "[ -z \"\$(window_named 'Quorvel — Markup')\" ]"
done
echo "thumbnail click → editor drawn: median $(printf '%s\n' "${walls[@]}" | median) ms wall" \
  "(runs: ${walls[*]}), $(printf '%s\n' "${cpus[@]}" | median) ms of Quorvel's CPU"
pass
