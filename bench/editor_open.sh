#!/usr/bin/env bash
# Times a click on the thumbnail of a 3840×2160 capture until the markup
# editor's toolbar is on the screen (pixel_watch on the root window), the CPU
# time Quorvel spent meanwhile, and the longest block of its main thread from
# the click until the editor has settled (QUORVEL_STALL_LOG); the median of
# RUNS editors, and the first editor after the start on its own (the icons
# and fonts are loaded once a process). As a person does, the pointer comes
# onto the thumbnail and rests there a moment before the click: the blocks of
# that moment (the first editor's icons and fonts, loaded ahead) are timed too.
# Usage: bench/editor_open.sh path/to/quorvel [runs]
source "$(dirname "$0")/../tests/support/xvfb-session.sh"
source "$(dirname "$0")/table.sh"
RUNS=${2:-5}
bench_desktop 3840x2160 photo
tools=$(dirname "$QUORVEL_BIN")/bench
bench_start_quorvel "$HOME/Shots"
cpu_ms() { awk '{ print ($14 + $15) * 1000 / '"$(getconf CLK_TCK)"' }' "/proc/$QUORVEL_PID/stat"; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
walls=() cpus=() blocks=() hovers=()
for ((run = 1; run <= RUNS; run++)); do
  xdotool key ctrl+shift+3
  wait_for "the thumbnail" 20 window_named "Quorvel Preview"
  eval "$(xdotool getwindowgeometry --shell "$(window_named "Quorvel Preview")")"
  # The middle of the editor's toolbar, which the capture of the page never has there.
  "$tools/pixel_watch" 1920 130 >"$WORK/watch" &
  watcher=$!
  wait_for "the watcher" 5 grep -q ready "$WORK/watch"
  sleep 0.5 # the capture's own work done: only the editor's blocks count
  hovered=$(date +%s%3N)
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.3 # the aim of a person's hand
  before_cpu=$(cpu_ms)
  start=$(date +%s%3N)
  xdotool click 1
  wait "$watcher" || fail "the editor's toolbar never appeared"
  drawn=$(tail -1 "$WORK/watch")
  walls+=($((drawn - start)))
  cpus+=($(awk -v a="$(cpu_ms)" -v b="$before_cpu" 'BEGIN { print int(a - b) }'))
  sleep 1 # the stall log's line for a block comes once the block ends
  blocks+=("$(awk -v a="$start" '$1 >= a && $2 > m { m = $2 } END { print m + 0 }' "$QUORVEL_STALL_LOG")")
  hovers+=("$(awk -v a="$hovered" -v b="$start" '$1 >= a && $1 < b && $2 > m { m = $2 } END { print m + 0 }' \
    "$QUORVEL_STALL_LOG")")
  editor=$(window_named "Quorvel — Markup")
  xdotool windowactivate --sync "$editor" key Escape
  xdotool windowclose "$editor" 2>/dev/null || xdotool windowkill "$editor"
  wait_for "the editor to close" 10 bash -c "[ -z \"\$(window_named 'Quorvel — Markup')\" ]"
done
wall=$(printf '%s\n' "${walls[@]}" | median)
later=$(printf '%s\n' "${blocks[@]:1}" | median)
echo "thumbnail click → editor drawn: median $wall ms wall (runs: ${walls[*]})," \
  "$(printf '%s\n' "${cpus[@]}" | median) ms of Quorvel's CPU"
echo "longest main-thread block while it opens: first ${blocks[0]} ms, then median $later ms (runs: ${blocks[*]})"
echo "longest main-thread block while the pointer rests on the thumbnail: first ${hovers[0]} ms (runs: ${hovers[*]})"
bench_row "thumbnail click → editor drawn 4K (ms)" "$wall" "" "" "<=150"
bench_row "editor open 4K, longest main-thread block, first (ms)" "${blocks[0]}" "" "" "<=8"
bench_row "editor open 4K, longest main-thread block, later (ms)" "$later" "" "" "<=8"
bench_row "editor open 4K, pointer on the thumbnail, longest block, first (ms)" "${hovers[0]}" "" "" "<=8"
pass
