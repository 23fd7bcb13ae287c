#!/usr/bin/env bash
# Save in the markup editor of a 3840×2160 capture: the longest block of
# Quorvel's main thread from the key press until the edited file stands
# under its name (QUORVEL_STALL_LOG), the median of RUNS saves.
# Usage: bench/editor_save.sh path/to/quorvel [runs]
source "$(dirname "$0")/../tests/support/xvfb-session.sh"
source "$(dirname "$0")/table.sh"
RUNS=${2:-5}
bench_desktop 3840x2160 photo
folder=$HOME/Shots
bench_start_quorvel "$folder"
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
blocks=()
for ((run = 1; run <= RUNS; run++)); do
  rm -f "$folder"/*.png
  xdotool key ctrl+shift+3
  wait_for "the thumbnail" 20 window_named "Quorvel Preview"
  eval "$(xdotool getwindowgeometry --shell "$(window_named "Quorvel Preview")")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  wait_for "the editor" 20 window_named "Quorvel — Markup"
  editor=$(window_named "Quorvel — Markup")
  wait_for "the editor to be drawn" 10 bash -c "xwininfo -id $editor | grep -q 'Map State: IsViewable'"
  t0=$(date +%s%3N)
  xdotool windowactivate --sync "$editor" key ctrl+s
  wait_for "the saved file" 30 bash -c "[ \$(find '$folder' -name '*.png' | wc -l) -ge 2 ]"
  sleep 0.2 # the stall log's line for a block comes once the block ends
  blocks+=("$(awk -v a="$t0" '$1 >= a && $2 > m { m = $2 } END { print m + 0 }' "$QUORVEL_STALL_LOG")")
  xdotool windowactivate --sync "$editor" key Escape
  xdotool windowclose "$editor" 2>/dev/null || xdotool windowkill "$editor"
  wait_for "the editor to close" 10 bash -c "[ -z \"\$(window_named 'Quorvel — Markup')\" ]"
done
block=$(printf '%s\n' "${blocks[@]}" | median)
echo "editor Save at 4K, longest main-thread block: median $block ms (runs: ${blocks[*]})"
bench_row "editor Save 4K, longest main-thread block (ms)" "$block" "" "" "<=8"
pass
