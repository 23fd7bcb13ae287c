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
}

# The desktop's own picture of every monitor: gnome-screenshot carries the one
# name the shell lets call its screenshot interface.
desktop_screenshot() { bounded gnome-screenshot -f "$1" >>"$WORK/gnome-screenshot.log" 2>&1 && test -s "$1"; }
