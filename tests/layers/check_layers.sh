#!/usr/bin/env bash
# Fails when a file of src/ includes a header from a layer it may not use:
# dependencies point down (core < codec < platform < capture < … < app), only
# the backends' own folders touch X11, Qt's platform services or freedesktop
# conventions, and only the program's entry point picks a backend.
set -u
src=${1:?usage: check_layers.sh SRC_DIR}

# Folder of the including file → the folders it may include from.
allowed_for() {
  case "$1" in
    core) echo "core" ;;
    codec) echo "core codec" ;;
    platform) echo "core platform" ;;
    platform/qt|platform/xdg|platform/x11|platform/portal) echo "core codec platform $1" ;;
    platform/linux) echo "core codec platform platform/qt platform/xdg platform/x11 platform/portal platform/linux" ;;
    capture*) echo "core codec platform capture" ;;
    scroll*) echo "core codec platform capture scroll" ;;
    recognition) echo "core recognition" ;;
    reader) echo "core recognition reader" ;;
    history*) echo "core codec platform recognition history" ;;
    delivery*) echo "core codec platform history delivery" ;;
    markup*) echo "core codec platform delivery history recognition markup" ;;
    app|app/launcher) echo "core codec platform capture scroll history recognition delivery markup app" ;;
    *) echo "" ;;
  esac
}

# The layer a header belongs to: the longest matching folder.
layer_of() {
  case "$1" in
    platform/qt/*|platform/xdg/*|platform/x11/*|platform/portal/*|platform/linux/*) echo "${1%/*}" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

status=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  dir=$(dirname "$rel")
  case "$dir" in
    platform/qt*|platform/xdg*|platform/x11*|platform/portal*|platform/linux*) folder=$(echo "$dir" | cut -d/ -f1-2) ;;
    *) folder=$dir ;;
  esac
  allowed=$(allowed_for "$folder")
  while IFS= read -r inc; do
    [ -n "$inc" ] || continue
    layer=$(layer_of "$inc")
    [ -n "$layer" ] || continue # a header of the same folder
    ok=0
    for a in $allowed; do
      [ "$layer" = "$a" ] && ok=1
      # capture/overlay/… belongs to capture, and so on
      [ "${layer%%/*}" = "$a" ] && [ "${a#platform}" = "$a" ] && ok=1
    done
    # The entry point alone wires the real backend.
    [ "$rel" = "app/main.cpp" ] && [ "$layer" = "platform/linux" ] && ok=1
    [ "$rel" = "app/main.cpp" ] && [ "$layer" = "platform/xdg" ] && ok=1
    # The launcher forwards commands over the instance's socket itself.
    [ "${rel%/*}" = "app/launcher" ] && [ "$layer" = "platform/xdg" ] && ok=1
    if [ $ok -eq 0 ]; then
      echo "layer violation: src/$rel includes \"$inc\" (the $folder layer may use: $allowed)"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  # X11 stays inside its backend folder.
  case "$folder" in
    platform/x11|platform/linux) ;;
    *)
      if grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(xcb/|X11/)' "$file"; then
        echo "layer violation: src/$rel includes an X11 header outside src/platform/x11"
        status=1
      fi ;;
  esac
done < <(find "$src" -name '*.cpp' -o -name '*.h' | sort)

[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
