# Sourced by end-to-end tests: a private X display with a window manager and a
# tray host, a private session bus, and a fresh home folder. Everything started
# here is stopped when the test's shell exits, however it exits.

# The test runs in a process group of its own, so that one kill reaches
# everything it started, and a killed test leaves no X server behind. setsid
# does not fork when the shell is not a group leader, so the runner keeps its PID.
if [ "$(ps -o pgid= -p $$ | tr -d ' ')" != "$$" ]; then
  exec setsid "$BASH" "$0" "$@"
fi
set -euo pipefail

QUORVEL_BIN=$(realpath "${1:?usage: test.sh path/to/quorvel}")
WORK=$(mktemp -d /tmp/quorvel-e2e.XXXXXX)
PIDS=()
QUORVEL_PID=

# Every client call is bounded: a hung X client or socket fails the test
# instead of stalling it. --foreground keeps the command in our process group.
# The bound is a safety net: on a loaded machine one call can take seconds.
bounded() { timeout --foreground -k 2 30 "$@"; }
# The bound for the scenery to come up (servers, the window manager, the tray
# host, the portals, programs whose windows the tests use): with every core
# busy or only two of them, a service takes many times its quiet start. It is a
# safety net, never a timing; Quorvel's own behaviour keeps its tighter bounds.
STARTUP_BOUND=${STARTUP_BOUND:-90}
# The desktop of whoever runs the tests would choose its own file dialogs,
# which the tests do not drive; a rig sets the desktop it starts.
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP
for _client in xdotool xclip xwininfo xprop xrandr xsetroot xdpyinfo import compare identify; do
  eval "$_client() { bounded $_client \"\$@\"; }"
  export -f "$_client"
done
unset _client
export -f bounded

# signal_own SIGNAL PID: signals the process only while it is still in this test's
# group. PIDs are reused quickly when many tests run, and a PID recorded earlier
# may by now belong to another test's Quorvel.
signal_own() {
  if is_own "$2"; then kill -"$1" "$2" 2>/dev/null || true; fi
}
# proc_stat PID: the fields of /proc/PID/stat after the command name:
# state, parent, process group, session, … and the start time as the 20th.
proc_stat() {
  local stat
  [ -n "$1" ] && read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  echo "${stat##*) }"
}
# is_own PID: the process exists and is in this test's group.
is_own() {
  local f
  read -r -a f <<<"$(proc_stat "$1")"
  [ "${f[2]:-}" = "$$" ]
}
# is_running PID: the same, and it has not ended (a zombie has).
is_running() {
  local f
  read -r -a f <<<"$(proc_stat "$1")"
  [ "${f[2]:-}" = "$$" ] && [ "${f[0]}" != Z ]
}
# kill_group_but PID: kills every process of this test's group except the shell and PID.
kill_group_but() {
  local pid
  for pid in $(ps -e -o pid=,pgid= | awk -v g=$$ '$2 == g && $1 != g { print $1 }'); do
    [ "$pid" = "$1" ] || kill -KILL "$pid" 2>/dev/null || true
  done
}
# Should the shell itself be killed outright (no trap runs), this watcher takes
# the rest of the group down with it.
# It knows the shell by its start time, as its PID may be reused.
SHELL_START=$(proc_stat $$ | cut -d' ' -f20)
shell_alive() {
  local f
  read -r -a f <<<"$(proc_stat $$)"
  [ "${f[19]:-}" = "$SHELL_START" ] && [ "${f[0]}" != Z ]
}
( trap '' TERM INT HUP
  while shell_alive; do sleep 0.5; done
  kill_group_but "$BASHPID"
  [ "${KEEP_WORK:-0}" = 1 ] || rm -rf "$WORK" ) </dev/null >/dev/null 2>&1 &
GUARD_PID=$!
disown "$GUARD_PID"

cleanup() {
  local pid i
  for ((i=${#PIDS[@]}-1; i>=0; i--)); do signal_own TERM "${PIDS[i]}"; done
  for pid in "${PIDS[@]}"; do bounded_wait "$pid"; done
  # Anything else still in the group (a helper a test forgot to record).
  kill_group_but "$GUARD_PID"
  kill -KILL "$GUARD_PID" 2>/dev/null || true
  if [ "${KEEP_WORK:-0}" = 1 ]; then echo "work folder kept: $WORK"; else rm -rf "$WORK"; fi
}
# Waits up to 5 s for a process to end after a TERM, then kills it.
bounded_wait() {
  local pid=$1 deadline=$((SECONDS + 5))
  while is_running "$pid" && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
  signal_own KILL "$pid"
  wait "$pid" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Fails the test, with what the programs it started have said.
fail() {
  local log
  echo "FAIL: $*" >&2
  for log in quorvel xvfb dbus openbox trayer; do
    [ -s "$WORK/$log.log" ] && sed "s/^/  $log: /" "$WORK/$log.log" >&2
  done
  exit 1
}

# Ends a test that got this far: a sanitizer report in Quorvel's output still fails it.
pass() {
  if [ -f "$WORK/quorvel.log" ] && grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$WORK/quorvel.log"; then
    fail "sanitizer report"
  fi
  echo "e2e: 1 passed, 0 failed"
}

# wait_for DESCRIPTION SECONDS COMMAND...: polls until the command succeeds.
# While this test's Quorvel runs, its exit ends the wait at once.
wait_for() {
  local what=$1 seconds=$2; shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ -z "$QUORVEL_PID" ] || is_running "$QUORVEL_PID" || quorvel_died "while waiting for $what"
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
    sleep 0.05
  done
}

quorvel_died() {
  local rc=0
  wait "$QUORVEL_PID" 2>/dev/null || rc=$?
  QUORVEL_PID=
  if [ $rc -gt 128 ]; then fail "Quorvel was killed by signal $((rc - 128)) $1"; fi
  fail "Quorvel exited with status $rc $1"
}

# A fresh home and runtime folder, and a session bus of our own that stays in
# our process group (dbus-launch's daemon leaves it).
start_session() {
  export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
  export XDG_RUNTIME_DIR=$WORK/runtime
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$WORK/bus" --print-address=4 \
    4>"$WORK/bus-address" >"$WORK/dbus.log" 2>&1 &
  PIDS+=($!)
  wait_for "the session bus" $STARTUP_BOUND test -s "$WORK/bus-address"
  export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$WORK/bus-address")
}

# start_display WIDTHxHEIGHT[xDEPTH] [extra Xvfb args]; the depth is 24 unless told
start_display() {
  local size=$1; shift
  [[ $size == *x*x* ]] || size+=x24
  # The server picks a free display number itself, so parallel tests never collide.
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset "$@" 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  PIDS+=($!)
  wait_for "the X server's display number" $STARTUP_BOUND test -s "$WORK/display"
  export DISPLAY=:$(head -1 "$WORK/display")
  wait_for "the X server" $STARTUP_BOUND xdpyinfo
  # An X11 session, even when the test is run from a Wayland desktop.
  unset WAYLAND_DISPLAY
  export XDG_SESSION_TYPE=x11
  start_session
  openbox >"$WORK/openbox.log" 2>&1 &
  PIDS+=($!)
  # trayer's panel is a dock window, placed by the window manager.
  wait_for "the window manager" $STARTUP_BOUND window_manager_running
  start_tray_host
}

# trayer now and then never maps its panel (about one start in 150 under load;
# it is alive and owns the tray, its panel stays unmapped). The tray host is
# scenery, not the program under test, so a start that shows nothing is replaced;
# each start gets a third of the scenery's bound, as a loaded machine is slow to map it.
start_tray_host() {
  local attempt
  for attempt in 1 2 3; do
    trayer --edge top --align right --widthtype request --height 24 --transparent false --tint 0xdddddd \
      >>"$WORK/trayer.log" 2>&1 &
    TRAY_PID=$!
    within $((STARTUP_BOUND / 3)) xdotool search --onlyvisible --class trayer && { PIDS+=($TRAY_PID); return 0; }
    echo "note: trayer showed no panel within $((STARTUP_BOUND / 3)) s; starting another" >&2
    signal_own TERM "$TRAY_PID"
    bounded_wait "$TRAY_PID"
    within $((STARTUP_BOUND / 3)) tray_host_gone || fail "the tray host's windows outlived it"
  done
  fail "the tray host did not show its panel"
}
tray_host_gone() { [ -z "$(xdotool search --class trayer)" ]; }

window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# The PID of the process that answers a ping on the control socket with "ok";
# fails when nothing answers so. Only this test's Quorvel can: the runtime folder is private.
quorvel_ping() {
  bounded /usr/bin/python3 - "$XDG_RUNTIME_DIR/quorvel/control" <<'PY'
import socket, struct, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(5)
s.connect(sys.argv[1])
creds = s.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
s.sendall(b"quorvel/1 ping\n")
reply = b""
while not reply.endswith(b"\n") and len(reply) < 64:
    chunk = s.recv(64)
    if not chunk:
        break
    reply += chunk
if reply != b"ok\n":
    sys.exit(1)
print(struct.unpack("3i", creds)[0])
PY
}

# This test's Quorvel answers on the control socket itself.
quorvel_answers() { [ -n "$QUORVEL_PID" ] && [ "$(quorvel_ping 2>/dev/null)" = "$QUORVEL_PID" ]; }

# start_quorvel [ARGS...]: starts the tray program and waits until it answers
# on its socket and, with a tray host running, its own icon is in the tray.
start_quorvel() {
  "$QUORVEL_BIN" "$@" >>"$WORK/quorvel.log" 2>&1 &
  QUORVEL_PID=$!
  PIDS+=($QUORVEL_PID)
  wait_for "Quorvel to answer on its control socket" 20 quorvel_answers
  if [ -n "${TRAY_PID:-}" ]; then wait_for "Quorvel's tray icon" 10 tray_icon_shown; fi
}

# stop_quorvel [SIGNAL]: stops this test's Quorvel (TERM unless told).
stop_quorvel() {
  [ -n "$QUORVEL_PID" ] || return 0
  signal_own "${1:-TERM}" "$QUORVEL_PID"
  bounded_wait "$QUORVEL_PID"
  QUORVEL_PID=
}

# Runs the quorvel command line (a client, or a short-lived instance), bounded.
quorvel_client() { bounded "$QUORVEL_BIN" "$@"; }

# The Quorvel processes that belong to this test (its private runtime folder),
# one PID a line: other tests' instances run beside it.
own_quorvel_pids() {
  local pid
  for pid in $(pgrep -x quorvel -u "$(id -u)" || true); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && echo "$pid"
  done
  return 0
}

# Quorvel's own tray icon: a viewable window with Quorvel's _NET_WM_PID inside
# the tray host's windows. Prints its id.
quorvel_tray_icon() {
  local tray inside win
  [ -n "$QUORVEL_PID" ] || return 1
  inside=$(for tray in $(xdotool search --class trayer); do xwininfo -tree -id "$tray"; done |
    awk '$1 ~ /^0x/ { print $1 }')
  for win in $(xdotool search --pid "$QUORVEL_PID" 2>/dev/null); do
    grep -qxi "$(printf '0x%x' "$win")" <<<"$inside" || continue
    xwininfo -id "$win" | grep -q 'Map State: IsViewable' || continue
    echo "$win"
    return 0
  done
  return 1
}
tray_icon_shown() { [ -n "$(quorvel_tray_icon)" ]; }

# Clicks Quorvel's own icon in the tray.
click_tray_icon() {
  local icon X Y WIDTH HEIGHT SCREEN WINDOW
  wait_for "Quorvel's tray icon" 10 tray_icon_shown
  icon=$(quorvel_tray_icon)
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
}

# The popup menu of this test's Quorvel on the screen: a viewable,
# override-redirect, untitled window of its own other than the tray icon.
quorvel_menu() {
  local win icon
  [ -n "$QUORVEL_PID" ] || return 1
  icon=$(quorvel_tray_icon || true)
  for win in $(xdotool search --onlyvisible --pid "$QUORVEL_PID" 2>/dev/null); do
    [ "$win" != "$icon" ] || continue
    xwininfo -id "$win" | grep -q 'Override Redirect State: yes' || continue
    [ -z "$(quorvel_title "$win")" ] && { echo "$win"; return 0; }
  done
  return 1
}
quorvel_menu_shown() { [ -n "$(quorvel_menu)" ]; }
quorvel_menu_gone() { ! quorvel_menu_shown; }

# The WM_NAME of a window ("" when it has none).
quorvel_title() { xprop -id "$1" WM_NAME | sed -n 's/^WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p'; }

# within SECONDS COMMAND...: like wait_for, but a timeout only returns 1.
within() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}

# tray_menu_choose KEY...: opens Quorvel's tray menu and presses the keys; the
# first one moves the highlight, the last one chooses. A menu that is mapped may
# not hold the keyboard yet, so the rest follow only once the first has visibly
# moved the highlight; otherwise the menu is closed and opened again.
tray_menu_choose() {
  local attempt menu
  for attempt in 1 2 3 4 5; do
    click_tray_icon
    wait_for "the tray menu" 5 quorvel_menu_shown
    menu=$(quorvel_menu)
    wait_for "the tray menu to be drawn" 5 window_settled "$menu"
    xdotool key "$1"
    if within 3 window_changed "$menu"; then
      [ $# -lt 2 ] || xdotool key "${@:2}"
      wait_for "the tray menu to close" 5 quorvel_menu_gone
      return 0
    fi
    xdotool key Escape
    within 5 quorvel_menu_gone || xdotool mousemove 1 $(($(screen_height) - 1)) click 1
    wait_for "the tray menu to close" 5 quorvel_menu_gone
  done
  fail "the tray menu did not take the keys $*"
}
# window_settled WINDOW: two grabs in a row are identical (kept as the reference);
# window_changed WINDOW: it now differs from that reference, or it is gone.
window_settled() {
  import -window "$1" "$WORK/window-a.png" && sleep 0.05 && import -window "$1" "$WORK/window-b.png" &&
    [ "$(pixel_diff "$WORK/window-a.png" "$WORK/window-b.png")" = 0 ]
}
window_changed() {
  import -window "$1" "$WORK/window-c.png" 2>/dev/null || return 0
  [ "$(pixel_diff "$WORK/window-b.png" "$WORK/window-c.png")" != 0 ]
}
screen_height() { xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[2]; exit }'; }

# Quits this test's Quorvel with the menu's last item, "Quit Quorvel", and checks
# that it exits cleanly (under the sanitizers, a leak makes the exit status non-zero).
quit_quorvel() {
  local rc=0
  tray_menu_choose Up Return
  wait_for_exit "Quorvel to quit" 20 "$QUORVEL_PID"
  wait "$QUORVEL_PID" || rc=$?
  QUORVEL_PID=
  [ $rc = 0 ] || fail "Quorvel quit with exit status $rc"
}
wait_for_exit() {
  local deadline=$((SECONDS + $2))
  while is_running "$3"; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for $1"
    sleep 0.05
  done
}

# The visible top-level window with this exact title.
window_named() { xdotool search --onlyvisible --name "^$1\$" | head -1; }

# The windows of this test's Quorvel whose WM_NAME is this exact title, mapped or
# not: a window exists from its creation on, so its absence after a later event is
# a real absence. (The tray icon carries only _NET_WM_NAME.)
quorvel_windows_named() {
  local win
  [ -n "$QUORVEL_PID" ] || return 0
  for win in $(xdotool search --pid "$QUORVEL_PID" 2>/dev/null); do
    [ "$(quorvel_title "$win")" = "$1" ] && echo "$win"
  done
  return 0
}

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
  # Plain pixels, nothing else in the file: equal files are equal pictures, found in
  # a fraction of the time a comparison of two 5-megapixel pictures takes.
  import -window root "$WORK/settle-a.ppm" && sleep 0.1 && import -window root "$WORK/settle-b.ppm" &&
    cmp -s "$WORK/settle-a.ppm" "$WORK/settle-b.ppm"
}
wait_screen_settled() { wait_for "the screen to settle" 10 screen_settled; }
