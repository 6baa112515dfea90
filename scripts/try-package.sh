#!/usr/bin/env bash
# Shows, by hand or in CI (not part of the test run; it needs the Debian mirror), that the
# kit's package works where it is meant to:
#  1. the .deb installs with its dependencies, as apt resolves them from its Depends, into a
#     fresh minimal Debian root made by mmdebstrap; the installed desktop file is valid, and
#     the installed desk, started from that file's Exec line under Xvfb in that root, shows
#     its main window; its modules find every library they need;
#  2. a packed unlocker needs no library beyond the Qt 6 Widgets runtime packages
#     (libqt6widgets6 and qt6-qpa-plugins, with what they depend on): every library it
#     loads belongs to one of those packages.
# Usage: scripts/try-package.sh [DEB] [UNLOCKER]  (defaults: the newest build-package/*.deb and
# build/unlocker/unlocker, the packed demonstration unlocker)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(readlink -f "${1:-$(ls -t "$root"/build-package/*.deb | head -n1)}")
unlocker=${2:-$root/build/unlocker/unlocker}
suite=${SUITE:-bookworm}
# The mirror apt already uses here.
mirror=${MIRROR:-$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
                   grep -v security | head -n1)}
mirror=${mirror:-http://deb.debian.org/debian}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== a fresh $suite root from $mirror, with $(basename "$deb") and what it depends on"
# What runs inside the root once the package is in.
cat >"$work/in-root.sh" <<'INNER'
set -eu
dpkg -L orvandel-kit | grep -E '/(bin|lib/orvandel-kit)/.+'
# The desk's modules find every library they need (the package depends on them).
for module in /usr/lib/orvandel-kit/orvandel-mail.so /usr/lib/orvandel-kit/orvandel-print.so; do
  if ldd "$module" | grep 'not found'; then
    echo "FAIL: $module misses libraries"; exit 1
  fi
done
echo "the desk's modules find all their libraries"
desktop-file-validate /usr/share/applications/orvandel.desktop && echo "desktop-file-validate: clean"
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/orvandel.desktop)
export HOME=/tmp/home
mkdir -p "$HOME"
cat >/tmp/desk.sh <<DESK
$exec_line & desk=\$!
for i in \$(seq 50); do
  xwininfo -root -tree | grep -q "Tessaline Orvandel" && break
  sleep 0.2
done
xwininfo -root -tree | grep "Tessaline Orvandel" | head -n1
found=\$(xwininfo -root -tree | grep -c "Tessaline Orvandel" || true)
kill -TERM \$desk
wait \$desk || true
test "\$found" -gt 0
DESK
xvfb-run -a -s "-screen 0 1024x768x24" sh /tmp/desk.sh
test -s "$HOME/.config/orvandel.ini"
echo "the installed desk showed its main window and wrote its settings on SIGTERM"
INNER
r=$work/root
# Xvfb and xwininfo only to see the desk's window; apt brings what the package depends on.
mmdebstrap --quiet --variant=apt --include=xvfb,xauth,x11-utils,desktop-file-utils \
  --customize-hook="copy-in $deb $work/in-root.sh /tmp" \
  --customize-hook="chroot \"\$1\" sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/$(basename "$deb") >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }'" \
  --customize-hook='chroot "$1" sh /tmp/in-root.sh' \
  "$suite" "$r" "$mirror" || { echo "FAIL: the package did not install or run in a fresh root"; exit 1; }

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
