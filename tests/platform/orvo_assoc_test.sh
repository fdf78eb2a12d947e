#!/bin/sh
# orvo-assoc as a user runs it, in a private freedesktop environment.
set -u
TOOL=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
failed=0
. "$(dirname "$0")/../support/tool_check.sh"
export HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"
export XDG_DATA_DIRS="$dir/system" XDG_CONFIG_DIRS="$dir/system"
unset XDG_CURRENT_DESKTOP XDG_MENU_PREFIX
mkdir -p "$dir/config"
printf '[Default Applications]\naudio/mpeg=other.desktop\n' >"$dir/config/mimeapps.list"

check "query before" 0 "$(printf '.mp3 no\n.ogg no')" query .mp3 .ogg
check "take" 0 "$(printf '.mp3 yes\n.ogg yes')" --program /opt/orvo/orvo take .mp3 .ogg
check "query after" 0 "$(printf '.wma no\n.mp3 yes')" query .wma .mp3
grep -qx 'Exec=/opt/orvo/orvo %f' "$dir/data/applications/orvo.desktop" || { echo "FAIL Exec line"; failed=1; }
check "give" 0 "$(printf '.mp3 no\n.ogg no')" give .mp3 .ogg
grep -qx 'audio/mpeg=other.desktop' "$dir/config/mimeapps.list" || { echo "FAIL not given back"; failed=1; }
check "unknown type" 1 ".flac failed: not a known file type" take .flac
# The program of this build by default.
check "default program" 0 ".rm yes" take .rm
grep -q '^Exec=.*/app/orvo %f$' "$dir/data/applications/orvo.desktop" || { echo "FAIL default Exec"; failed=1; }
mkdir -p "$dir/empty"
got=$(PATH="$dir/empty" "$TOOL" take .mp3)
rc=$?
if [ "$rc" != 1 ] || [ "$got" != ".mp3 failed: cannot run xdg-mime: No such file or directory" ]; then
    echo "FAIL without xdg-mime: exit $rc, $got"
    failed=1
fi
check "usage" 2 "" frob .mp3
[ "$failed" = 0 ] && echo ok
exit "$failed"
