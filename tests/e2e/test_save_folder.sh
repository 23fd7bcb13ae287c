#!/usr/bin/env bash
# "Save To…" through the tray menu and the folder dialog; then Control-Shift-3 writes the file.
source "$(dirname "$0")/../support/xvfb-session.sh"
start_display 1280x800
xsetroot -solid '#884422'
write_preferences "" true
folder=$HOME/Pictures/Shots
mkdir -p "$folder"
start_quorvel

# The tenth item of the tray menu is "Save To: not set…".
dialog="Choose where Quorvel saves your screenshots .Desktop is a good default."
tray_menu_choose Down Down Down Down Down Down Down Down Down Down Return
wait_for "the folder dialog" 15 window_named "$dialog"
dialog_focused() {
  local win
  win=$(window_named "$dialog")
  [ -n "$win" ] && xdotool windowactivate --sync "$win" && [ "$(xdotool getwindowfocus)" = "$win" ]
}
wait_for "the folder dialog to have the keyboard" 10 dialog_focused
xdotool key ctrl+a
xdotool type --delay 5 "$folder"
xdotool key Return
wait_for "the dialog to close" 10 bash -c "! xdotool search --onlyvisible --name '^Choose where'"
# The preferences are written after the dialog has gone.
wait_for "the folder to be stored" 10 grep -q saveFolderBookmark "$XDG_CONFIG_HOME/quorvel/preferences.json"

wait_screen_settled
xdotool key ctrl+shift+3
wait_for "the capture file" 10 bash -c "ls '$folder' | grep -q '^Screenshot .*\.png$'"
file=$(ls "$folder"/Screenshot*.png)
name=$(basename "$file")
[[ $name =~ ^Screenshot\ [0-9]{4}-[0-9]{2}-[0-9]{2}\ at\ [0-9]{2}\.[0-9]{2}\.[0-9]{2}\.[0-9]{3}\.png$ ]] || fail "bad name: $name"
cp "$WORK/settle-b.ppm" "$WORK/screen.ppm" # the screen as it was just before the capture
[ "$(pixel_diff "$file" "$WORK/screen.ppm")" = 0 ] || fail "file pixels differ from the screen"
[ "$(identify -units PixelsPerInch -format '%x' "$file" | cut -d. -f1)" = 72 ] || fail "density is not 72 dpi"
[ -z "$(ls -A "$folder" | grep -v '^Screenshot ')" ] || fail "stray files in the folder: $(ls -A "$folder")"
# With a folder set, the clipboard gets the main image as well.
xclip -selection clipboard -t image/png -o >"$WORK/clip.png"
cmp -s "$WORK/clip.png" "$file" || fail "the clipboard does not hold the file's bytes"
# "Quit Quorvel" ends the program cleanly, after a capture and a folder dialog.
quit_quorvel
pass
