# Sourced by end-to-end tests of the Wayland backend: a headless sway with two
# outputs (scales 2 and 1), swaybar as the tray host, PipeWire and the desktop
# portals (xdg-desktop-portal with its wlr backend, and its gtk backend for the
# Access interface the Screenshot portal needs) on a private session bus.
#
# sway refuses to run as root; a test started as root runs as "nobody", from
# copies of the programs and scripts it needs, since the tree it was started
# from may lie in a folder only root may enter. It runs with a /tmp of its
# own: the wlr portal writes every screenshot to /tmp/out.png, and two
# sessions on one machine would otherwise read each other's pictures.
if [ "$(id -u)" = 0 ]; then
  _bin=$(realpath "${1:?usage: test.sh path/to/quorvel}")
  _stage=$(mktemp -d /var/tmp/quorvel-wayland.XXXXXX)
  mkdir -p "$_stage/libexec" "$_stage/tests" "$_stage/e2e" "$_stage/support"
  cp "$_bin" "$_stage/quorvel"
  cp "$(dirname "$_bin")/libexec/quorvel" "$_stage/libexec/quorvel"
  cp "${VIRTUAL_INPUT:-$(dirname "$_bin")/tests/virtual_input}" "$_stage/tests/virtual_input"
  cp "$0" "$_stage/e2e/"
  cp "$(dirname "${BASH_SOURCE[0]}")"/*.sh "$_stage/support/"
  _lsan=$(tr ':' '\n' <<<"${LSAN_OPTIONS:-}" | sed -n 's/^suppressions=//p')
  if [ -n "$_lsan" ]; then
    cp "$_lsan" "$_stage/lsan.supp"
    LSAN_OPTIONS=${LSAN_OPTIONS/"suppressions=$_lsan"/"suppressions=$_stage/lsan.supp"}
  fi
  chown -R nobody:nogroup "$_stage"
  cd "$_stage" # programs started there (foot) need a working folder they may enter
  _rc=0
  VIRTUAL_INPUT="$_stage/tests/virtual_input" unshare --mount --propagation private -- \
    sh -c 'mount -t tmpfs -o mode=1777 quorvel-tmp /tmp && exec "$@"' sh \
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
    "$BASH" "$_stage/e2e/$(basename "$0")" "$_stage/quorvel" || _rc=$?
  rm -rf "$_stage"
  exit $_rc
fi
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-session.sh"
# Qt 6.4's Wayland plugin leaves its seat, data device and selection source
# alive at exit, and is unloaded before LeakSanitizer could name them; since a
# SIGTERM ends Quorvel in order, that would fail every sanitized Wayland test.
# Leaks are checked on X11, where the same code runs to the same exit;
# AddressSanitizer and UBSan stay on here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
for _client in swaymsg grim wtype gdbus; do
  eval "$_client() { bounded $_client \"\$@\"; }"
  export -f "$_client"
done
unset _client
# A command that fails outside a check ends the test; say which.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# Output layout, in logical coordinates: HEADLESS-1 at scale 2, HEADLESS-2 at scale 1 to its right.
OUT1_MODE=1600x1000 OUT1_X=0 OUT1_W=800 OUT1_H=500
OUT2_MODE=1024x768 OUT2_X=800 OUT2_W=1024 OUT2_H=768

# start_sway BACKGROUND.png: the compositor, its bar, the media server and the portals;
# $SWAY_EXTRA_CONFIG, if set, ends its configuration.
# sway redraws whole outputs (damage=rerender): a headless output drawn by
# damage alone now and then hands screen copies a frame with stale parts.
start_sway() {
  local background=$1
  unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
  export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
  start_session
  # The desktop's own shortcuts run the command line, as a user binds them.
  cat >"$WORK/sway.conf" <<CONF
output * bg $background fill
output HEADLESS-1 mode $OUT1_MODE position $OUT1_X 0 scale 2
default_border none
bindsym Ctrl+Shift+1 exec $QUORVEL_BIN area
bindsym Ctrl+Shift+3 exec $QUORVEL_BIN full
bar {
  position top
  status_command true
  tray_output *
}
${SWAY_EXTRA_CONFIG:-}
CONF
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -D damage=rerender -c "$WORK/sway.conf" >"$WORK/sway.log" 2>&1 &
  PIDS+=($!)
  wait_for "sway's IPC socket" $STARTUP_BOUND sway_socket
  export SWAYSOCK=$(sway_socket)
  export WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls | grep -E '^wayland-[0-9]+$' | head -1)
  # A pointer and a keyboard for the seat, so that clients get their events.
  coproc POINTER { exec "${VIRTUAL_INPUT:-$(dirname "$QUORVEL_BIN")/tests/virtual_input}" 2>"$WORK/pointer.log"; }
  PIDS+=($POINTER_PID)
  local ready
  bounded_read ready $STARTUP_BOUND || fail "the virtual pointer did not start"
  [ "$ready" = ready ] || fail "the virtual pointer said: $ready"
  swaymsg create_output >/dev/null
  swaymsg output HEADLESS-2 mode $OUT2_MODE position $OUT2_X 0 scale 1 >/dev/null
  dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE SWAYSOCK \
    XDG_RUNTIME_DIR HOME
  pipewire >"$WORK/pipewire.log" 2>&1 &
  PIDS+=($!)
  wait_for "PipeWire" $STARTUP_BOUND test -S "$XDG_RUNTIME_DIR/pipewire-0"
  wireplumber >"$WORK/wireplumber.log" 2>&1 &
  PIDS+=($!)
  wait_for "the Screenshot portal" $STARTUP_BOUND screenshot_portal_ready
  wait_for "the tray host" $STARTUP_BOUND tray_host_ready
}
sway_socket() { ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -1 | grep .; }
screenshot_portal_ready() {
  gdbus introspect --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop |
    grep -q 'interface org.freedesktop.portal.Screenshot'
}
tray_host_ready() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher | grep -q true
}
# The StatusNotifierItems the tray host shows.
tray_items() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems
}
# bounded_read VAR [SECONDS]: one line from the virtual pointer, within 30 s unless told;
# the pointer answers once the compositor has the event, which a loaded machine delays.
bounded_read() { read -r -t "${2:-30}" "$1" <&"${POINTER[0]}"; }
# pointer COMMAND: tells the virtual pointer, and waits until the compositor has it.
pointer() {
  local answer
  echo "$*" >&"${POINTER[1]}"
  bounded_read answer && [ "$answer" = ok ] || fail "the virtual pointer did not take: $*"
}
LAYOUT_W=$((OUT2_X + OUT2_W)) LAYOUT_H=$(( OUT1_H > OUT2_H ? OUT1_H : OUT2_H ))
# Moves the pointer to a logical position of the layout.
pointer_to() { pointer move "$1" "$2" $LAYOUT_W $LAYOUT_H; }
# drag X1 Y1 X2 Y2: a left-button drag between logical positions.
drag() {
  pointer_to "$1" "$2"
  pointer down
  pointer_to $(( ($1 + $3) / 2 )) $(( ($2 + $4) / 2 ))
  pointer_to "$3" "$4"
  pointer up
}
