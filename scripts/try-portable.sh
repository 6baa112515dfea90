#!/usr/bin/env bash
# Shows, by hand (not part of the test run), that the portable unlocker runs on a desktop
# with no Qt: mmdebstrap makes a minimal Debian root from the Debian packages holding only
# the libraries the portable unlocker leaves to the desktop (the C library, X11 and xcb,
# OpenGL and EGL, Wayland's client library, fontconfig and FreeType with one font, D-Bus,
# GLib) and no Qt. In it the plain unlocker fails to start and the portable one starts,
# unpacks its runtime and shows its main dialog under Xvfb (the X server runs outside the
# root; its socket is shared). Needs root (chroot, mounts) and mmdebstrap.
# Usage: scripts/try-portable.sh [PORTABLE] [PLAIN]  (defaults: build/unlocker/unlocker-portable
# and build/unlocker/unlocker); SHOT=FILE.png keeps the screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
portable=$(readlink -f "${1:-$root/build/unlocker/unlocker-portable}")
plain=$(readlink -f "${2:-$root/build/unlocker/unlocker}")
command -v mmdebstrap >/dev/null || { echo "try-portable.sh: needs mmdebstrap (apt install mmdebstrap)" >&2; exit 1; }
work=$(mktemp -d /var/tmp/try-portable.XXXXXX)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

desktop=libc6,libx11-6,libx11-xcb1,libxcb1,libxcb-glx0,libxcb-randr0,libxcb-render0,libxcb-shape0
desktop=$desktop,libxcb-shm0,libxcb-sync1,libxcb-xfixes0,libxcb-xkb1,libsm6,libice6
desktop=$desktop,libgl1,libegl1,libopengl0,libglx0,libwayland-client0
desktop=$desktop,libfontconfig1,libfreetype6,fonts-dejavu-core,libdbus-1-3,libglib2.0-0
echo "== a minimal Debian root with: ${desktop//,/ }"
r=$work/root
mmdebstrap --quiet --variant=essential --include="$desktop" bookworm "$r" http://deb.debian.org/debian
echo "packages in the root: $(chroot "$r" dpkg-query -W | wc -l); Qt libraries: $(find "$r" -name 'libQt6*' | wc -l)"
echo "the root's C library: $(chroot "$r" dpkg-query -W -f='${Version}' libc6)"
mkdir -p "$r/home/customer"
cp "$portable" "$r/home/customer/unlocker-portable"
cp "$plain" "$r/home/customer/unlocker"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1

# Runs a command in the root, as a customer would: its own home, the shared X socket.
in_root() {
  unshare --mount --fork sh -c '
    r=$1; shift
    mount --rbind /proc "$r/proc"; mount --rbind /dev "$r/dev"
    mkdir -p "$r/tmp/.X11-unix"; mount --bind /tmp/.X11-unix "$r/tmp/.X11-unix"
    exec chroot "$r" "$@"' sh "$r" \
    env -i HOME=/home/customer PATH=/usr/bin:/bin DISPLAY="$display" \
    sh -c "cd /home/customer && echo \$\$ >/home/customer/pid && exec $1"
}

echo "== the plain unlocker in the root"
if in_root ./unlocker >"$work/plain.log" 2>&1; then
  echo "the plain unlocker started: it should not have"; exit 1
fi
cat "$work/plain.log"

echo "== the portable unlocker in the root (first start: unpacks its runtime)"
start=$(date +%s.%N)
in_root ./unlocker-portable >"$work/portable.log" 2>&1 &
runner=$!
pid= shown=
for _ in $(seq 200); do
  pid=$(cat "$r/home/customer/pid" 2>/dev/null || true)
  if xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"Unlock '; then
    shown=$(awk "BEGIN {printf \"%.2f\", $(date +%s.%N) - $start}"); break
  fi
  sleep 0.05
done
[ -n "$shown" ] || { echo "no main dialog"; cat "$work/portable.log"; exit 1; }
echo "its main dialog showed $shown s after the start (unpacking included, polled every 50 ms):"
xwininfo -display "$display" -root -tree | grep -E '"Unlock '
sleep 1
shot=${SHOT:-$work/portable.png}
import -display "$display" -window root "$shot"
echo "screenshot: $shot"
echo "the libraries it loaded, from its runtime and from the root:"
grep -o '/[^ ]*\.so[^ ]*' "/proc/$pid/maps" | sort -u | sed "s|^$r||; s|^/home/customer/.cache/orvandel-kit/[0-9a-f]*/|  runtime: |; s|^/|  root:    /|"
echo "the cache: $(cd "$r/home/customer/.cache/orvandel-kit" && ls -A | tr '\n' ' ')"
kill "$pid"
wait "$runner" || true
cat "$work/portable.log"
[ -n "${SHOT:-}" ] || rm -f "$shot"
echo "== the portable unlocker started where no Qt is installed"
