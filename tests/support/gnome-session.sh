# Sourced by the desktop tests: a headless GNOME Shell with two virtual
# monitors, PipeWire and the desktop portals (xdg-desktop-portal with its
# GNOME backend) on a private session bus, and a private system bus, as the
# shell will not start without one to look its login manager up on.
# Everything runs in the test's process group and goes with it.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb-session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../desktops/rig.sh"
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# The monitors, in logical coordinates, side by side at scale 1. The top bar,
# with its clock, lies along the first one's top.
OUT1_W=1280 OUT1_H=800 OUT2_W=1024 OUT2_H=768
OUT1_X=0 OUT2_X=$OUT1_W
CLOCK_ROWS=32

# start_gnome BACKGROUND.png: the shell, with the picture as the wallpaper
# spanning both monitors, the media server and the portals.
start_gnome() {
  unset DISPLAY WAYLAND_DISPLAY
  export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome
  start_session
  start_system_bus
  # The user's settings, written before the shell reads them.
  local key
  for key in picture-uri picture-uri-dark; do
    gsettings set org.gnome.desktop.background $key "file://$1"
  done
  gsettings set org.gnome.desktop.background picture-options spanned
  # A banner (the shell greets root with one) would come and go between two pictures.
  gsettings set org.gnome.desktop.notifications show-banners false
  # No GNOME settings daemon runs here; the shell's own defaults stand.
  gnome-shell --headless --wayland --no-x11 --wayland-display quorvel-gnome \
    --virtual-monitor ${OUT1_W}x${OUT1_H} --virtual-monitor ${OUT2_W}x${OUT2_H} >"$WORK/gnome-shell.log" 2>&1 &
  PIDS+=($!)
  wait_for "GNOME Shell's Wayland socket" $STARTUP_BOUND test -S "$XDG_RUNTIME_DIR/quorvel-gnome"
  export WAYLAND_DISPLAY=quorvel-gnome
  wait_for "GNOME Shell on the bus" $STARTUP_BOUND bus_has_name org.gnome.Shell.Screenshot
  start_portals
  # A pointer and a keyboard, through mutter's remote-desktop interface.
  coproc POINTER { exec /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../desktops/gnome-pointer.py" \
    Meta-0:$OUT1_X:0:$OUT1_W:$OUT1_H Meta-1:$OUT2_X:0:$OUT2_W:$OUT2_H 2>"$WORK/pointer.log"; }
  PIDS+=($POINTER_PID)
  local ready
  read -r -t $STARTUP_BOUND ready <&"${POINTER[0]}" || fail "the remote-desktop pointer did not start"
  [ "$ready" = ready ] || fail "the remote-desktop pointer said: $ready"
  # The shell starts in its overview, where windows are shown small; Escape
  # leaves it for the desktop, as a user does.
  pointer key 65307
  wait_for "the overview to close" $STARTUP_BOUND overview_closed
}
overview_closed() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive | grep -q false
}
# pointer COMMAND: tells the pointer, and waits until mutter has it.
pointer() {
  local answer
  echo "$*" >&"${POINTER[1]}"
  read -r -t 30 answer <&"${POINTER[0]}" && [ "$answer" = ok ] || fail "the pointer did not take: $* ($answer)"
}
# drag X1 Y1 X2 Y2: a left-button drag between logical positions of the layout.
drag() {
  pointer move "$1" "$2"
  pointer down
  pointer move $(( ($1 + $3) / 2 )) $(( ($2 + $4) / 2 ))
  pointer move "$3" "$4"
  pointer up
}

# The desktop's own picture of every monitor: gnome-screenshot carries the one
# name the shell lets call its screenshot interface.
desktop_screenshot() { bounded gnome-screenshot -f "$1" >>"$WORK/gnome-screenshot.log" 2>&1 && test -s "$1"; }
