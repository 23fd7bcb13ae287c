# Sourced by the desktop tests: a headless KWin (Plasma's compositor) with two
# virtual outputs, PipeWire and the desktop portals (xdg-desktop-portal with
# its KDE backend) on a private session bus, and a private system bus.
# Everything runs in the test's process group and goes with it.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../desktops/rig.sh"
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# The outputs, in logical coordinates: KWin's virtual backend makes them all
# of one size and one scale, side by side.
OUT_W=1280 OUT_H=800
OUT1_W=$OUT_W OUT1_H=$OUT_H OUT2_W=$OUT_W OUT2_H=$OUT_H
OUT1_X=0 OUT2_X=$OUT_W

start_kde() {
  unset DISPLAY WAYLAND_DISPLAY
  export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=KDE KDE_FULL_SESSION=true
  start_session
  start_system_bus
  # KDE's portal opens System Settings on a program's new global shortcuts, for
  # the user to review; the rig has none, and KDE would hand the link to any
  # browser instead, which would cover an output. Links go nowhere here.
  export BROWSER=true
  # Debian's kwin_wayland carries a file capability (CAP_SYS_RESOURCE) that a
  # container's bounding set may lack, and exec then fails; a copy has none.
  cp /usr/bin/kwin_wayland "$WORK/kwin_wayland"
  "$WORK/kwin_wayland" --virtual --width $OUT_W --height $OUT_H --output-count 2 --no-lockscreen \
    --socket quorvel-kde >"$WORK/kwin.log" 2>&1 &
  PIDS+=($!)
  wait_for "KWin's Wayland socket" $STARTUP_BOUND test -S "$XDG_RUNTIME_DIR/quorvel-kde"
  export WAYLAND_DISPLAY=quorvel-kde
  wait_for "KWin on the bus" $STARTUP_BOUND bus_has_name org.kde.KWin
  RIG_ENVIRONMENT="KDE_FULL_SESSION BROWSER ${RIG_ENVIRONMENT:-}" start_portals
}

# The desktop's own picture of every output, as Spectacle takes it for a user.
desktop_screenshot() {
  bounded spectacle -b -n -f -o "$1" >>"$WORK/spectacle.log" 2>&1 && test -s "$1"
}
