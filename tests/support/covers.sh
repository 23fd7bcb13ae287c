# What a person sees of Quorvel's covers and of the files it writes, for X11
# tests that have sourced xvfb-session.sh and set $folder (the save folder).

# Quorvel's covers: its mapped override-redirect windows the size of a monitor
# (the tray icon is one of its windows too).
overlays() {
  local w
  for w in $(xdotool search --onlyvisible --class quorvel 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | awk '/Width:/ { w = $2 } /Override Redirect State: yes/ { o = 1 } END { if (o && w >= 960) print }'
  done | wc -l
}
overlays_are() { [ "$(overlays)" = "$1" ]; }
files() { ls "$folder" | wc -l; }
files_are() { [ "$(files)" = "$1" ]; }
dpi() { identify -units PixelsPerInch -format '%x' "$1" | awk '{ printf "%d", $1 + 0.5 }'; }
# The window manager's frame around a window, in native pixels: W H X Y.
frame_of() {
  local id=$1 l r t b cx cy cw ch
  read -r cx cy cw ch < <(xwininfo -id "$id" | awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
    /Width/ { w = $2 } /Height/ { h = $2 } END { print x, y, w, h }')
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((cw + l + r)) $((ch + t + b)) $((cx - l)) $((cy - t))"
}
