#!/usr/bin/env bash
# Without an X11 or a Wayland display Quorvel says so in one line and exits.
set -u
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "${1:?binary}" 2>&1)
rc=$?
[ $rc -ne 0 ] || { echo "FAIL: exit code 0 without a display"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || { echo "FAIL: more than one line: $out"; exit 1; }
case "$out" in *"needs a desktop session"*) ;; *) echo "FAIL: unexpected message: $out"; exit 1 ;; esac
echo "e2e: 1 passed, 0 failed"
