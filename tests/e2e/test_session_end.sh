#!/usr/bin/env bash
# The session ends while a capture is being written: SIGTERM or SIGHUP (what a
# logout sends), or the X server going away. The capture still lands whole in
# the save folder and in the history, and no half-written file is left. A
# hidden left-over of a killed write is swept at the next start. Each row runs
# in a process of its own.
source "$(dirname "$0")/../support/xvfb-session.sh"

if [ $# -lt 2 ]; then
  failed=()
  for row in TERM HUP server; do
    timeout 300 bash "$0" "$QUORVEL_BIN" "$row" || failed+=("$row")
  done
  [ ${#failed[@]} -eq 0 ] || fail "rows failed: ${failed[*]}"
  pass
  exit 0
fi
row=$2

# A large screen of noise, so that its PNG takes a while to write.
start_display 3840x2160
convert -size 1920x1080 xc: +noise Random -scale 200% "$WORK/noise.png"
# display sets the root's background and exits, with status 1 even when it has set it.
display -window root "$WORK/noise.png" || true
folder=$HOME/Shots history=$XDG_DATA_HOME/quorvel/History
mkdir -p "$folder"
write_preferences "$folder" true
# A left-over of a write that a kill cut short long ago, and a file of the user's of the same shape.
stale=".Screenshot 2020-01-02 at 03.04.05.678.png.Ab12Cd"
printf 'half a PNG' >"$folder/$stale"
printf 'mine' >"$folder/.notes.png.Ab12Cd"
touch -d '2020-01-02 03:05' "$folder/$stale" "$folder/.notes.png.Ab12Cd"
start_quorvel
wait_for "the left-over to be swept" 10 bash -c "[ ! -e '$folder/$stale' ]"
[ -e "$folder/.notes.png.Ab12Cd" ] || fail "a file that is not Quorvel's was removed"

# The first file Quorvel creates in the folder is the capture's hidden temporary one.
# The watch must be in place before the press: the temporary file is created
# as soon as the grab is done, which under load can beat inotifywait's start.
coproc WATCH { exec inotifywait -m -e create --format '%f' "$folder" 2>&1; }
PIDS+=($WATCH_PID)
line=
while read -r -t 60 line <&"${WATCH[0]}"; do
  [[ $line == "Watches established." ]] && break
done
[[ $line == "Watches established." ]] || fail "the folder could not be watched: $line"
xdotool key ctrl+shift+3
name=
while read -r -t 60 name <&"${WATCH[0]}"; do
  [[ $name == .Screenshot* ]] && break
done
[[ $name == .Screenshot* ]] || fail "no capture was begun (last created: '$name')"
case $row in
  TERM | HUP) signal_own "$row" "$QUORVEL_PID" ;;
  server) signal_own TERM "$(pgrep -g $$ -x Xvfb)" ;;
esac

wait_for_exit "Quorvel to end" 30 "$QUORVEL_PID"
rc=0
wait "$QUORVEL_PID" || rc=$?
QUORVEL_PID=
[ $rc -lt 128 ] || fail "Quorvel was killed by signal $((rc - 128)) instead of ending in order"

shots=$(find "$folder" -maxdepth 1 -name 'Screenshot *.png')
[ "$(grep -c . <<<"$shots")" = 1 ] || fail "not one capture file: $shots"
left=$(find "$folder" -maxdepth 1 -name '.Screenshot *'; find "$history" -maxdepth 1 -name '.*')
[ -z "$left" ] || fail "a half-written file was left: $left"
[ "$(identify -regard-warnings -format '%w %h' "$shots" 2>&1)" = "3840 2160" ] || fail "the capture is not a whole 4K PNG"
copies=$(find "$history" -maxdepth 1 -name '*[0-9].png')
[ "$(grep -c . <<<"$copies")" = 1 ] || fail "not one history copy: $copies"
cmp -s "$shots" "$copies" || fail "the history copy differs from the saved file"
pass
