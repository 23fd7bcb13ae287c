# Sourced by end-to-end tests: a private X display with a window manager and a
# tray host, a private session bus, and a fresh home folder. Everything started
# here is stopped when the test's shell exits.
set -euo pipefail

QUORVEL_BIN=${1:?usage: test.sh path/to/quorvel}
WORK=$(mktemp -d /tmp/quorvel-e2e.XXXXXX)
PIDS=()

cleanup() {
  local pid
  for ((i=${#PIDS[@]}-1; i>=0; i--)); do kill "${PIDS[i]}" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  if [ "${KEEP_WORK:-0}" = 1 ]; then echo "work folder kept: $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; [ -f "$WORK/quorvel.log" ] && sed 's/^/  quorvel: /' "$WORK/quorvel.log" >&2; exit 1; }

# Ends a test that got this far: a sanitizer report in Quorvel's output still fails it.
pass() {
  if [ -f "$WORK/quorvel.log" ] && grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$WORK/quorvel.log"; then
    fail "sanitizer report"
  fi
  echo "e2e: 1 passed, 0 failed"
}

# wait_for DESCRIPTION SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local what=$1 seconds=$2; shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
    sleep 0.05
  done
}

# start_display WIDTHxHEIGHT [extra Xvfb args]
start_display() {
  local size=$1; shift
  # The server picks a free display number itself, so parallel tests never collide.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset "$@" 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  PIDS+=($!)
  wait_for "the X server's display number" 10 test -s "$WORK/display"
  export DISPLAY=:$(head -1 "$WORK/display")
  wait_for "the X server" 10 xdpyinfo
  export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
  export XDG_RUNTIME_DIR=$WORK/runtime
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  eval "$(dbus-launch --sh-syntax)"
  openbox >"$WORK/openbox.log" 2>&1 &
  PIDS+=($!)
  trayer --edge top --align right --widthtype request --height 24 --transparent false --tint 0xdddddd \
    >"$WORK/trayer.log" 2>&1 &
  PIDS+=($!)
  wait_for "the tray host" 10 xdotool search --class trayer
}

start_quorvel() {
  "$QUORVEL_BIN" >>"$WORK/quorvel.log" 2>&1 &
  QUORVEL_PID=$!
  PIDS+=($QUORVEL_PID)
  wait_for "Quorvel's tray icon" 15 tray_icon_shown
}

stop_quorvel() {
  kill "$QUORVEL_PID" 2>/dev/null || true
  wait "$QUORVEL_PID" 2>/dev/null || true
}

# The tray icon is an embedded window of the tray host's.
tray_icon_shown() {
  local tray
  tray=$(xdotool search --class trayer | head -1)
  [ -n "$tray" ] && xwininfo -children -id "$tray" | grep -q 'child'
}

# Clicks our icon in the tray (the only one there).
click_tray_icon() {
  local tray geom
  tray=$(xdotool search --onlyvisible --class trayer | head -1)
  eval "$(xdotool getwindowgeometry --shell "$tray")"
  xdotool mousemove $((X + WIDTH - 12)) $((Y + HEIGHT / 2)) click 1
}

# The visible top-level window with this exact title.
window_named() { xdotool search --onlyvisible --name "^$1\$" | head -1; }

# Pixel difference count between two images (0 = identical).
pixel_diff() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# A folder bookmark exactly as Quorvel writes it, stored with the given preferences.
write_preferences() {
  local folder=${1:-} asked=${2:-true}
  mkdir -p "$XDG_CONFIG_HOME/quorvel"
  local json="{\"didAskLaunchAtLogin\": $asked"
  if [ -n "$folder" ]; then
    local dev ino bm
    read -r dev ino < <(stat -c '%d %i' "$folder")
    bm=$(printf '{"version":1,"path":"%s","device":"%s","inode":"%s"}' "$folder" "$dev" "$ino" | base64 -w0)
    json+=", \"saveFolderBookmark\": {\"data\": \"$bm\"}"
  fi
  echo "$json}" >"$XDG_CONFIG_HOME/quorvel/preferences.json"
}

# Waits until two grabs of the screen in a row are identical (windows and the
# tray have finished drawing), so a capture can be compared with a later grab.
screen_settled() {
  import -window root "$WORK/settle-a.png" && sleep 0.1 && import -window root "$WORK/settle-b.png" &&
    [ "$(pixel_diff "$WORK/settle-a.png" "$WORK/settle-b.png")" = 0 ]
}
wait_screen_settled() { wait_for "the screen to settle" 10 screen_settled; }
