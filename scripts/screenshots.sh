#!/usr/bin/env bash
# Takes the README's pictures from the real program on a private Xvfb display:
# the tray menu, the area overlay with a selection, the window picker, the
# scrolling panel, the thumbnail, the editor with marks and the history window.
# Usage: scripts/screenshots.sh path/to/quorvel [out-folder]   (make screenshots)
set -euo pipefail
QUORVEL=$(realpath "${1:?usage: screenshots.sh path/to/quorvel [out-folder]}")
OUT=$(realpath -m "${2:-$(dirname "$0")/../docs/pictures}")
mkdir -p "$OUT"
WORK=$(mktemp -d)
export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
mkdir -p "$HOME/Pictures" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/quorvel"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null)
read -r number <&3
export DISPLAY=:$number
openbox >/dev/null 2>&1 & pids+=($!)
trayer --edge top --align right --widthtype request --height 28 --transparent false >/dev/null 2>&1 & pids+=($!)
for i in $(seq 1 400); do printf '%04d  %s\n' "$i" "$(shuf -n $((i % 7 + 2)) -e alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima | tr '\n' ' ')"; done > "$WORK/notes.txt"
xterm -geometry 90x34+80+90 -title "notes.txt" -e less "$WORK/notes.txt" >/dev/null 2>&1 & pids+=($!)
xlogo -geometry 260x260+1180+420 >/dev/null 2>&1 & pids+=($!)
printf '{"didAskLaunchAtLogin": true}\n' > "$XDG_CONFIG_HOME/quorvel/preferences.json"
"$QUORVEL" >"$WORK/quorvel.log" 2>&1 & pids+=($!)
sleep 3
xsetroot -solid '#3b6ea5' # once the window manager has settled

shot() { import -window root "$WORK/shot.png"; convert "$WORK/shot.png" ${2:+-crop "$2"} +repage "$OUT/$1.png"; echo "$OUT/$1.png"; }

# The tray menu: Quorvel's icon is the tray's only one, at the top right.
xdotool mousemove 1586 14 click 3
sleep 1
shot tray-menu 400x400+1200+0
xdotool key Escape
sleep 0.5

# The area overlay, halfway through a drag.
xdotool key ctrl+shift+1
sleep 1
xdotool mousemove 120 140 mousedown 1 mousemove 400 300 mousemove 700 460
sleep 0.5
shot area-selection
xdotool mouseup 1
sleep 1.5
shot thumbnail 560x380+1040+620

# The thumbnail opens the editor; an arrow on it.
read -r wx wy < <(xdotool search --name '^Quorvel Preview$' getwindowgeometry --shell | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}END{print x, y}')
xdotool mousemove $((wx + 40)) $((wy + 40)) click 1
sleep 1.5
editor=$(xdotool search --name 'Quorvel — Markup' | head -1)
eval "$(xdotool getwindowgeometry --shell "$editor")"
xdotool mousemove $((X + WIDTH / 3)) $((Y + HEIGHT / 3)) mousedown 1 mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) mouseup 1
sleep 0.5
shot markup-editor
xdotool key ctrl+w 2>/dev/null || true
xdotool windowclose "$editor" 2>/dev/null || xdotool windowkill "$editor" 2>/dev/null || true
sleep 0.5

# The window picker over the xterm.
xdotool key ctrl+shift+2
sleep 1
xdotool mousemove 400 300
sleep 0.5
shot window-picker
xdotool key Escape
sleep 0.8

# The scrolling panel beside the selection, a few lines in.
xdotool key ctrl+shift+4
sleep 1
xdotool mousemove 90 120 mousedown 1 mousemove 400 300 mousemove 620 520 mouseup 1
sleep 1.2
term=$(xdotool search --name '^notes.txt$' | head -1)
for _ in 1 2 3 4; do xdotool key --window "$term" Down Down Down; sleep 0.35; done
shot scrolling-panel 900x700+0+60
xdotool key ctrl+shift+4
sleep 2

# Two more captures, then the history window.
xdotool key ctrl+shift+3; sleep 1.5
"$QUORVEL" history
sleep 2
shot history-window
echo "pictures in $OUT"
