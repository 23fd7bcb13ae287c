#!/usr/bin/env bash
# Times Quorvel's Control-Shift-3 (key press → PNG renamed into place) against
# scrot's and maim's whole process on a private Xvfb, and reports ratios:
#  - single captures and back-to-back ones (the previous thumbnail still up);
#  - file sizes and whether the pixels are identical to scrot's;
#  - resident memory at start, after the captures, and 35 s after the last one,
#    and the first capture after that against scrot (the median of three
#    such idle releases, IDLE_ROUNDS);
#  - the longest block of Quorvel's main thread in each capture, from the key
#    press until its thumbnail is up (QUORVEL_STALL_LOG);
#  - the `quorvel full` client's whole time (it hands the command over and leaves);
#  - the processor time (all threads) per capture against scrot's;
#  - the floor: the grab, the encoding and the write with its flushes, each alone.
# With QUICK=1 the client's time and the idle wait are left out. Rows for the
# bench's table go to BENCH_ROWS (bench/table.sh), named with ROW_LABEL.
# Usage: bench/fullscreen.sh path/to/quorvel [runs] [WIDTHxHEIGHT] [photo|page]
# Without a size it runs 3840x2160 and 1920x1080 with the photo-like desktop.
if [ -z "${3:-}" ]; then
  for size in 3840x2160 1920x1080; do bash "$0" "$1" "${2:-7}" "$size" photo || exit 1; done
  exit 0
fi
source "$(dirname "$0")/../tests/support/xvfb-session.sh"
source "$(dirname "$0")/table.sh"
RUNS=${2:-7}
SIZE=$3
PICTURE=${4:-photo}
# What is on the screen: a photo-like wallpaper under windows of text, or a page of text.
bench_desktop "$SIZE" "$PICTURE"

folder=$HOME/Shots
bench_start_quorvel "$folder"
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$QUORVEL_PID/status"; }
rss_start=$(rss_kb)

now_ms() { date +%s%3N; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

no_thumbnail() { [ -z "$(xdotool search --onlyvisible --name '^Quorvel Preview$')" ]; }
thumbnail_up() { ! no_thumbnail; }
# The longest main-thread block logged between two wall-clock times, as
# "<ms> <ms of it running> <ms of it ready but without a processor>
# <longest block less its wait for a processor>". The last is the part the
# program answers for: the rest is the machine's scheduler keeping a ready
# thread waiting.
longest_block() {
  awk -v a="$1" -v b="$2" '$1 < a || $1 > b { next }
    $2 > m { m = $2; r = $3; q = $4 }
    { o = $2 - ($4 > 0 ? $4 : 0); if (o > n) n = o }
    END { printf "%s %s %s %.1f\n", m + 0, (m ? r : 0), (m ? q : 0), n + 0 }' "$QUORVEL_STALL_LOG"
}
# "9.1 ms (3.0 running, 4.2 waiting for a processor)"
split_block() { awk '{ printf "%s ms (%s running, %s waiting for a processor)", $1, $2, $3 }'; }
blocks=$WORK/blocks
# One press, timed from its arrival at the server until the file stands under
# its final name. The presser runs all along: starting xdotool per press costs
# 20–40 ms of its own.
coproc PRESS { exec "$(dirname "$QUORVEL_BIN")/bench/press_keys" 0x33; }
read -r _ <&"${PRESS[0]}"
quorvel_once() {
  rm -f "$folder"/*.png
  coproc WATCH { exec inotifywait -m -e moved_to,create --format %f "$folder" 2>&1; }
  local t0 t1 name
  # The watch is in place before the press.
  while read -r name <&"${WATCH[0]}"; do
    [[ $name == "Watches established." ]] && break
  done
  echo >&"${PRESS[1]}"
  read -r t0 <&"${PRESS[0]}"
  while read -r name <&"${WATCH[0]}"; do
    [[ $name == Screenshot*.png ]] && break
  done
  t1=$(now_ms)
  kill "$WATCH_PID" 2>/dev/null; wait "$WATCH_PID" 2>/dev/null || true
  echo $((t1 - t0))
  # Until the thumbnail is up: its appearance is part of the capture.
  wait_for "the thumbnail" 10 thumbnail_up
  longest_block "$t0" "$(now_ms)" >>"$blocks"
}
# With no thumbnail on the screen: the plain case.
single() { wait_for "the thumbnail to go" 15 no_thumbnail; quorvel_once; }
# Right after the previous capture, its thumbnail still showing: it must go first.
back_to_back() { wait_for "the thumbnail" 10 thumbnail_up; quorvel_once; }
tool_once() {
  local out=$WORK/$1.png t0 t1
  rm -f "$out"
  t0=$(now_ms)
  "$@" "$out" >/dev/null 2>&1
  t1=$(now_ms)
  echo $((t1 - t0))
}

# Processor time of all of Quorvel's threads, in ms.
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%d", ($14 + $15) * 1000 / hz }' "/proc/$QUORVEL_PID/stat"; }
quick() { [ "${QUICK:-0}" = 1 ]; }
single >/dev/null # warm-up: the first grab maps its shared memory
: >"$blocks"
cpu0=$(cpu_ms)
if quick; then
  # Back-to-back only: none waits out the thumbnail's six seconds.
  q=$(for _ in $(seq "$RUNS"); do back_to_back; done | median)
else
  q=$(for _ in $(seq "$RUNS"); do single; done | median)
fi
cpu_q=$((($(cpu_ms) - cpu0) / RUNS))
block_single=$(median <"$blocks")
block_worst=$(sort -n "$blocks" | tail -1 | split_block)
worst_raw=$(sort -n "$blocks" | tail -1 | cut -d' ' -f1)
own_single=$(awk '{ print $4 }' "$blocks" | median)
own_worst=$(awk '{ print $4 }' "$blocks" | sort -n | tail -1)
qfile=$(ls "$folder"/*.png)
cp "$qfile" "$WORK/quorvel.png"
b=$q
quick || b=$(for _ in $(seq "$RUNS"); do back_to_back; done | median)
rss_busy=$(rss_kb)
wait_for "the thumbnail to go" 15 no_thumbnail
s=$(for _ in $(seq "$RUNS"); do tool_once scrot; done | median)
peer_runs=3 m=-
quick && peer_runs=1
quick || m=$(for _ in $(seq "$peer_runs"); do tool_once maim; done | median)
tool_cpu() {
  local TIMEFORMAT='%3U %3S'
  { time "$@" "$WORK/cpu.png" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%d\n", ($1 + $2) * 1000 }'
}
cpu_s=$(for _ in $(seq "$peer_runs"); do tool_cpu scrot; done | median)
cpu_m=-
quick || cpu_m=$(for _ in $(seq 3); do tool_cpu maim; done | median)
read -r _ floor_grab _ floor_encode _ floor_write < <("$(dirname "$QUORVEL_BIN")/bench/floor" "$WORK" "$RUNS")
# The client's whole run: parse, reach the socket, get the answer, leave. Each
# run finds the instance idle (the previous flow ended with its thumbnail), and a process
# that does nothing, timed the same way, shows what starting any process costs.
CLIENT_RUNS=${CLIENT_RUNS:-31}
timed_us() { bounded "$(dirname "$QUORVEL_BIN")/bench/time_run" "$@"; }
client_full_us() {
  rm -f "$folder"/*.png
  timed_us "$QUORVEL_BIN" full
  wait_for "the client's capture" 15 bash -c "ls '$folder' | grep -q '^Screenshot .*\.png$'"
  # The flow ends as its thumbnail shows; a command that came earlier would
  # find it still running and be dropped.
  wait_for "the client's thumbnail" 10 thumbnail_up
}
ms() { awk '{ printf "%.1f", $1 / 1000 }'; }
if quick; then
  c=- c_ping=- c_version=- c_floor=0 rss_idle=0 after=0 block_after=-
else
  c=$(for _ in $(seq "$CLIENT_RUNS"); do client_full_us; done | median | ms)
  c_ping=$(for _ in $(seq "$CLIENT_RUNS"); do timed_us "$QUORVEL_BIN"; done | median | ms)
  c_version=$(for _ in $(seq "$CLIENT_RUNS"); do timed_us "$QUORVEL_BIN" --version; done | median | ms)
  c_floor=$(for _ in $(seq "$CLIENT_RUNS"); do timed_us /bin/true; done | median | ms)
  # The first capture after the buffers went back, each time after an idle
  # release: one alone says more about the machine's moment than the program.
  : >"$WORK/after"
  : >"$blocks"
  for round in $(seq "${IDLE_ROUNDS:-3}"); do
    sleep 35 # past the idle release
    [ "$round" = 1 ] && rss_idle=$(rss_kb)
    single >>"$WORK/after"
  done
  after=$(median <"$WORK/after")
  after_all=$(tr '\n' ' ' <"$WORK/after")
  block_after=$(sort -n "$blocks" | tail -1 | split_block)
fi

size() { stat -c %s "$1" 2>/dev/null || echo -; }
same() {
  [ -e "$2" ] || { echo -; return; }
  [ "$(pixel_diff "$1" "$2")" = 0 ] && echo identical || echo DIFFERENT
}
echo "$SIZE, $PICTURE desktop, $RUNS runs each (maim $peer_runs), median milliseconds, $(nproc) cores," \
  "load average $(cut -d' ' -f1 /proc/loadavg)"
printf '%-22s %6s ms  %9s bytes\n' "quorvel" "$q" "$(size "$WORK/quorvel.png")" "quorvel back-to-back" "$b" "" \
  scrot "$s" "$(size "$WORK/scrot.png")" maim "$m" "$(size "$WORK/maim.png")"
awk -v q="$q" -v b="$b" -v s="$s" -v qs="$(size "$WORK/quorvel.png")" -v ss="$(size "$WORK/scrot.png")" \
  'BEGIN { printf "time ratio quorvel/scrot: %.3f   back-to-back/single: %.2f   size ratio: %.3f\n", q / s, b / q, qs / ss }'
echo "pixels vs scrot: $(same "$WORK/quorvel.png" "$WORK/scrot.png"); vs maim: $(same "$WORK/quorvel.png" "$WORK/maim.png")"
over() { awk -v a="$1" -v b="$c_floor" 'BEGIN { printf "%.1f", a - b }'; }
echo "quorvel full (client, whole process): $c ms, median of $CLIENT_RUNS, $(over "$c") ms more than /bin/true" \
  "started the same way ($c_floor ms); quorvel (ping) $c_ping ms (+$(over "$c_ping")), --version $c_version ms" \
  "(+$(over "$c_version"))"
echo "resident memory: $((rss_start / 1024)) MB at start, $((rss_busy / 1024)) MB after the captures," \
  "$((rss_idle / 1024)) MB 35 s after the last (goal 35 MB)"
awk -v a="$after" -v s="$s" -v q="$q" -v all="${after_all:-}" \
  'BEGIN { printf "first capture after the idle release: %d ms (median of %s), ratio to scrot %.3f, to a warm capture %.2f\n", a, all, a / s, a / q }'
echo "longest main-thread block, key press to thumbnail up (goal 8 ms): median $block_single ms," \
  "worst $block_worst over $RUNS captures; worst $block_after in the first captures after idle"
echo "  the same less each block's wait for a processor: median $own_single ms, worst $own_worst ms"
echo "processor time per capture (all threads): quorvel $cpu_q ms, scrot $cpu_s ms, maim $cpu_m ms"
echo "floor, each alone: grab $floor_grab ms, encode $floor_encode ms, write and flush $floor_write ms"

label="${ROW_LABEL:-$SIZE $PICTURE, $(nproc) cores}"
key_goal=x0.05
[ "${SIZE%x*}" -le 1920 ] && key_goal=x0.10
[ "$(nproc)" -le 2 ] && key_goal=x0.10
if quick; then
  bench_row "key -> PNG back-to-back, $label (ms)" "$q" "$s" "$m" "$key_goal"
else
  bench_row "key -> PNG, $label (ms)" "$q" "$s" "$m" "$key_goal"
  bench_row "  back-to-back (ms)" "$b" "$s" "$m" "$key_goal"
fi
bench_row "  file size (bytes)" "$(size "$WORK/quorvel.png")" "$(size "$WORK/scrot.png")" "$(size "$WORK/maim.png")" x1.05
bench_row "  pixels vs scrot" "$(same "$WORK/quorvel.png" "$WORK/scrot.png")" "" "" =identical
block_goal="<=8"
[ "$(nproc)" -le 2 ] && block_goal="<=16"
bench_row "  worst main-thread block (ms)" "$worst_raw" "" "" "$block_goal"
[ "${SIZE%x*}" -ge 3840 ] && bench_row "  processor time per capture (ms)" "$cpu_q" "$cpu_s" "$cpu_m" "<=250"
if ! quick; then
  bench_row "  resident 35 s after the last (MB)" "$((rss_idle / 1024))" "" "" "<=35"
  bench_row "  first capture after that (ms)" "$after" "$s" "" "$key_goal"
fi
bench_row "  floor: grab alone (ms)" "$floor_grab" "" "" ""
bench_row "  floor: encode alone (ms)" "$floor_encode" "" "" ""
bench_row "  floor: write + fsync alone (ms)" "$floor_write" "" "" ""
