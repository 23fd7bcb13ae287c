#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo as desktops and software
# centres read them: each passes its validator, every action calls a command
# that the program knows, and the metainfo names the entry and this version.
#   check_desktop_files.sh DATA_DIR QUORVEL_BINARY VERSION
set -u
data=${1:?usage: check_desktop_files.sh DATA_DIR QUORVEL VERSION}
quorvel=${2:?}
version=${3:?}
desktop=$data/quorvel.desktop
metainfo=$(ls "$data"/*.metainfo.xml)
status=0
fail() { echo "FAIL: $*"; status=1; }

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (make deps-test installs it)"
    exit 77
  fi
done

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"

# Every Exec line is `quorvel` or `quorvel COMMAND` with a command of --help.
usage=$("$quorvel" --help) || fail "quorvel --help failed"
while IFS= read -r exec; do
  set -- $exec
  [ "$1" = quorvel ] || fail "Exec does not call quorvel: $exec"
  [ $# -le 2 ] || fail "Exec has more than one command: $exec"
  if [ $# -eq 2 ] && ! grep -qE "^  $2 " <<<"$usage"; then
    fail "Exec calls a command quorvel does not know: $exec"
  fi
done < <(sed -n 's/^Exec=//p' "$desktop")

# Each listed action has its group, and each group is listed.
listed=$(sed -n 's/^Actions=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)
groups=$(sed -n 's/^\[Desktop Action \(.*\)\]$/\1/p' "$desktop" | sort)
[ "$listed" = "$groups" ] || fail "Actions= lists '$listed' but the groups are '$groups'"
for action in area window full scroll history; do
  grep -qx "$action" <<<"$listed" || fail "no action for $action"
done

grep -q "<launchable type=\"desktop-id\">quorvel.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch quorvel.desktop"
grep -q "<release version=\"$version\"" "$metainfo" ||
  fail "the metainfo has no release $version"
grep -q "^\.TH QUORVEL 1 .*\"Quorvel $version\"" "$data/quorvel.1" ||
  fail "the man page does not say Quorvel $version"
exit $status
