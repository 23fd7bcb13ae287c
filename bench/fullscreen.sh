#!/usr/bin/env bash
# Times Quorvel's Control-Shift-3 (key press → PNG renamed into place) against
# scrot's and maim's whole process, on a private 3840×2160 Xvfb showing a
# screenshot-like page. Prints medians, the ratio, file sizes and whether the
# pixels are identical. Usage: bench/fullscreen.sh path/to/quorvel [runs]
source "$(dirname "$0")/../tests/support/xvfb-session.sh"
RUNS=${2:-7}
start_display 3840x2160

# A page of text in columns with a few coloured panels, like a busy desktop.
page=$WORK/page.png
"$(dirname "$QUORVEL_BIN")/bench/make_page" 3840 2160 "$page" || fail "could not paint the page"
display -window root "$page" || true # sets the root picture, then answers 1

folder=$HOME/Shots
mkdir -p "$folder"
write_preferences "$folder" true
start_quorvel
wait_screen_settled

now_ms() { date +%s%3N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# Done when the final name appears: renamed into place, or linked in complete
# from an unnamed temporary file.
# Each capture is followed by its thumbnail; it must be gone before the next
# measurement, or its removal (and scrot's capture of it) would be timed too.
no_thumbnail() { [ -z "$(xdotool search --onlyvisible --name '^Quorvel Preview$')" ]; }
quorvel_once() {
  wait_for "the thumbnail to go" 15 no_thumbnail
  rm -f "$folder"/*.png
  coproc WATCH { exec inotifywait -q -m -e moved_to,create --format %f "$folder"; }
  sleep 0.2 # the watch is in place well before the press
  local t0 t1 name
  t0=$(now_ms)
  xdotool key ctrl+shift+3
  while read -r name <&"${WATCH[0]}"; do
    [[ $name == Screenshot*.png ]] && break
  done
  t1=$(now_ms)
  kill "$WATCH_PID" 2>/dev/null; wait "$WATCH_PID" 2>/dev/null || true
  echo $((t1 - t0))
}
tool_once() {
  local out=$WORK/$1.png t0 t1
  rm -f "$out"
  t0=$(now_ms)
  "$@" "$out" >/dev/null 2>&1
  t1=$(now_ms)
  echo $((t1 - t0))
}

quorvel_once >/dev/null # warm-up: the first grab maps its shared memory
q=$(for _ in $(seq "$RUNS"); do quorvel_once; done | median)
qfile=$(ls "$folder"/*.png)
wait_for "the thumbnail to go" 15 no_thumbnail
s=$(for _ in $(seq "$RUNS"); do tool_once scrot; done | median)
m=$(for _ in $(seq "$RUNS"); do tool_once maim; done | median)

size() { stat -c %s "$1"; }
same() { [ "$(pixel_diff "$1" "$2")" = 0 ] && echo identical || echo DIFFERENT; }
echo "3840x2160, $RUNS runs each, median milliseconds, $(nproc) cores"
printf '%-8s %6s ms  %9s bytes\n' quorvel "$q" "$(size "$qfile")" scrot "$s" "$(size "$WORK/scrot.png")" \
  maim "$m" "$(size "$WORK/maim.png")"
awk -v q="$q" -v s="$s" -v qs="$(size "$qfile")" -v ss="$(size "$WORK/scrot.png")" \
  'BEGIN { printf "time ratio quorvel/scrot: %.3f   size ratio: %.3f\n", q / s, qs / ss }'
echo "pixels vs scrot: $(same "$qfile" "$WORK/scrot.png"); vs maim: $(same "$qfile" "$WORK/maim.png")"
