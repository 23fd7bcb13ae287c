#!/usr/bin/env bash
# Installs into a staging root (DESTDIR and a prefix of our own) and builds
# the Debian package into a temporary folder, then checks what each holds:
# the binary, the desktop entry, every icon, the metainfo and the man page;
# the package's Depends from dpkg-shlibdeps (Qt and xcb); lintian's errors.
#   check_package.sh BUILD_DIR
set -u
build=${1:?usage: check_package.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

expected=(
  bin/quorvel
  libexec/quorvel/quorvel
  libexec/quorvel/quorvel-reader
  share/applications/quorvel.desktop
  share/metainfo/org.quorvel.Quorvel.metainfo.xml
  share/man/man1/quorvel.1.gz
  share/icons/hicolor/scalable/apps/quorvel.svg
  share/doc/quorvel/copyright
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/quorvel.png")
done

# make install PREFIX=… DESTDIR=…: everything lands under DESTDIR/PREFIX, nothing beside it.
DESTDIR="$work/stage" timeout 60 cmake --install "$build" --prefix /opt/quorvel >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
for f in "${expected[@]}"; do
  [ -f "$work/stage/opt/quorvel/$f" ] || fail "install: missing $f"
done
stray=$(find "$work/stage" -mindepth 1 -maxdepth 1 ! -name opt)
[ -z "$stray" ] || fail "install wrote outside the prefix: $stray"
# The installed command finds the tray program it turns into: here that tries a
# display that does not exist, which only Qt's platform plugin reports.
said=$(env DISPLAY=:no-such-display XDG_RUNTIME_DIR="$work" timeout 20 "$work/stage/opt/quorvel/bin/quorvel" 2>&1)
grep -q "Qt platform plugin" <<<"$said" || fail "the installed command did not start its tray program: $said"
for size in 16 256; do
  identify -format '%w %h\n' "$work/stage/opt/quorvel/share/icons/hicolor/${size}x${size}/apps/quorvel.png" 2>/dev/null |
    grep -qx "$size $size" || fail "the ${size}x${size} icon is not $size pixels square"
done

if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "SKIP: dpkg-dev is not installed"
  exit $((status ? status : 77))
fi
timeout 120 cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; exit 1; }
deb=$(ls "$work"/deb/quorvel_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { fail "cpack made no .deb"; exit 1; }

listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in "${expected[@]}"; do
  grep -qx "./usr/$f" <<<"$listing" || fail "package: missing /usr/$f"
done
dpkg-deb -x "$deb" "$work/root"
for f in bin/quorvel libexec/quorvel/quorvel libexec/quorvel/quorvel-reader; do
  file "$work/root/usr/$f" | grep -q 'not stripped' && fail "the packaged $f is not stripped"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libxcb1 libxcb-shm0 libxcb-randr0; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib"
done
dpkg -I "$deb" | grep -q '^ Depends: .*libqt6.*libxcb' || fail "dpkg -I shows no Depends on libqt6 and libxcb"

if command -v lintian >/dev/null; then
  timeout 120 lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors"
else
  echo "NOTE: lintian is not installed; its check is left out"
fi
exit $status
