#!/usr/bin/env bash
# Shows, by hand (not part of the test run), that the kit's package works where it is meant to:
#  1. the .deb installs into a clean, empty root (dpkg --root), its desktop file is valid,
#     and the installed desk starts from that desktop file's Exec line under Xvfb;
#  2. a packed unlocker needs no library beyond the Qt 6 Widgets runtime packages
#     (libqt6widgets6 and qt6-qpa-plugins, with what they depend on): every library it
#     loads belongs to one of those packages.
# Usage: scripts/try-package.sh [DEB] [UNLOCKER]  (defaults: the newest build-package/*.deb and
# build-package/unlocker/unlocker, the packed demonstration unlocker)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=${1:-$(ls -t "$root"/build-package/*.deb | head -n1)}
unlocker=${2:-$root/build-package/unlocker/unlocker}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== installing $deb into an empty root"
r=$work/root
mkdir -p "$r/var/lib/dpkg/info" "$r/var/lib/dpkg/updates"
touch "$r/var/lib/dpkg/status"
# The empty root has none of the dependencies; the host provides them when the desk runs.
dpkg --root="$r" --force-depends --log=/dev/null -i "$deb" >/dev/null 2>"$work/dpkg.log" || { cat "$work/dpkg.log"; exit 1; }
dpkg --root="$r" -L orvandel-kit | grep -E '/(bin|share/orvandel-kit|share/applications|share/icons)/.+'
desktop=$r/usr/share/applications/orvandel.desktop
desktop-file-validate "$desktop" && echo "desktop-file-validate: clean"

echo "== starting the desk from its desktop file under Xvfb"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
shot=${SHOT:-$work/desk.png}
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$XDG_CONFIG_HOME"
PATH=$r/usr/bin:$PATH /work/shared/tools/screenshot "$shot" 4 -- $exec_line
test -s "$shot" && echo "the desk ran; its window: $shot"
[ -n "${SHOT:-}" ] || rm -f "$shot"

echo "== the libraries $unlocker loads, against the Qt 6 Widgets runtime packages"
allowed=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances libqt6widgets6 qt6-qpa-plugins |
  grep -v '^ ' | sed 's/:.*//' | sort -u)
missing=0
for lib in $(ldd "$unlocker" | awk '/=>/ {print $3} /^\t\/lib/ {print $1}' | sort -u); do
  pkg=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -n1 | cut -d: -f1) ||
    pkg=$(dpkg -S "$lib" 2>/dev/null | head -n1 | cut -d: -f1) || pkg=
  if [ -n "$pkg" ] && grep -qx "$pkg" <<<"$allowed"; then
    printf '  %-40s %s\n' "$(basename "$lib")" "$pkg"
  else
    printf '  %-40s NOT in the Qt 6 Widgets runtime (%s)\n' "$(basename "$lib")" "${pkg:-no package}"
    missing=1
  fi
done
[ $missing -eq 0 ] && echo "every library comes with libqt6widgets6 and qt6-qpa-plugins"
exit $missing
