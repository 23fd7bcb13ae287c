#!/usr/bin/env bash
# A full-screen capture on a 16-bit and on a 30-bit X server holds the colours
# on the screen, as exactly as the depth keeps them. Each row runs in a process of its own.
source "$(dirname "$0")/../support/xvfb-session.sh"
source "$(dirname "$0")/../support/x-variants.sh"

if [ $# -lt 2 ]; then
  failed=()
  for depth in 16 30; do
    timeout 300 bash "$0" "$QUORVEL_BIN" "$depth" || failed+=("$depth")
  done
  [ ${#failed[@]} -eq 0 ] || fail "depths failed: ${failed[*]}"
  pass
  exit 0
fi

depth=$2
start_display 640x480x"$depth"
[ "$(xdpyinfo | awk '/depth of root window/ { print $5; exit }')" = "$depth" ] || fail "the server's root is not $depth bits deep"
folder=$HOME/Shots
mkdir -p "$folder"
write_preferences "$folder" true
start_quorvel_in_tray

# The colour the server holds at X,Y, read raw with xwd and widened to 8 bits
# a channel: fewer bits repeated downward, more cut to their top eight. The
# masks are the root visual's as xdpyinfo lists them (xwd may write others).
server_colour() {
  local masks
  masks=$(xdpyinfo | awk '/default visual id:/ { id = $4 } $1 == "visual" && $2 == "id:" { v = $3 }
    /red, green, blue masks:/ && v == id { gsub(",", ""); print $5, $6, $7; exit }')
  xwd -root -silent | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
h = struct.unpack(">25I", data[:100])
size, order, bpp, stride, colours = h[0], h[7], h[11], h[12], h[19]
x, y = int(sys.argv[1]), int(sys.argv[2])
masks = [int(m, 16) for m in sys.argv[3].split()]
at = size + colours * 12 + y * stride + x * bpp // 8
value = int.from_bytes(data[at:at + bpp // 8], "big" if order else "little")
def wide(mask):
    shift = (mask & -mask).bit_length() - 1
    bits = bin(mask).count("1")
    v = w = (value & mask) >> shift
    have = bits
    while have < 8:
        w, have = w << bits | v, have + bits
    return w >> (have - 8)
print("".join("%02X" % wide(m) for m in masks))
' "$1" "$2" "$masks"
}

# Away from the tray (top right) and the preview (bottom right).
X=60 Y=240
shots=0
for colour in 336699 CCBB11 80FF01 010203 FEFDFC; do
  xsetroot -solid "#$colour"
  # 8-bit colours survive 30 bits unchanged; 16 bits keep what the server rounded them to.
  held=$colour
  [ "$depth" = 30 ] || held=$(server_colour $X $Y)
  xdotool key ctrl+shift+3
  shots=$((shots + 1))
  wait_for "capture $shots" 30 bash -c "[ \$(ls '$folder' | grep -c '^Screenshot.*\.png$') -ge $shots ]"
  # The next colour once this capture's thumbnail shows, as a person would see it;
  # a press while the capture is still being delivered is dropped.
  wait_for "the thumbnail of capture $shots" 30 window_named "Quorvel Preview"
  shot=$(ls -t "$folder"/Screenshot*.png | head -1)
  [ "$(identify -format '%w %h' "$shot")" = "640 480" ] || fail "$depth bits: the capture has the wrong size"
  got=$(convert "$shot" -format "%[hex:p{$X,$Y}]" info: | cut -c1-6)
  [ "$got" = "$held" ] || fail "$depth bits: #$colour on the screen (held as $held) was captured as $got"
done
echo "depth $depth: ok"
