#!/usr/bin/env bash
# Builds the kit's Debian package in BUILD_DIR (default: build-package): a Release build
# without tests, with the distribution's hardening flags, installed into a staging tree
# and packed with dpkg-deb. The same commit gives the same .deb: file times are the last
# commit's (SOURCE_DATE_EPOCH), owners root, no build path in the programs. Prints the
# control data and what lintian says of the package, then the .deb's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-package}
"$root/scripts/setup-deps.sh"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
# What was built for another commit carries that commit's time (Qt's resource compiler
# writes it into every program): such a build folder is started afresh.
if [ -f "$build/source-date-epoch" ] && [ "$(cat "$build/source-date-epoch")" != "$SOURCE_DATE_EPOCH" ]; then
  rm -rf "$build"
fi
mkdir -p "$build"
echo "$SOURCE_DATE_EPOCH" >"$build/source-date-epoch"
export LC_ALL=C.UTF-8 TZ=UTC

# The flags a Debian build uses, every hardening feature on; the build path is mapped away.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags="$(dpkg-buildflags --get CXXFLAGS) -ffile-prefix-map=$root=. -ffile-prefix-map=$build=."
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags" \
  -DKIT_BUILD_TESTS=OFF -DKIT_BUILD_BENCHMARKS=OFF >/dev/null
# What the package holds, nothing more.
cmake --build "$build" --parallel "${KIT_JOBS:-$(nproc)}" \
  --target orvandel orvandel-mail orvandel-print unlocker-pack unlocker-blank unlocker-blank-portable

stage=$build/stage
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" >/dev/null
# No symbols, no compiler notes: what a package's programs carry. The portable blank is left
# alone: its runtime lies behind its (already stripped) launcher, which strip would cut off.
while IFS= read -r -d '' f; do
  if [ "$(basename "$f")" != unlocker-blank-portable ] && file -b "$f" | grep -q '^ELF'; then
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$f"
  fi
done < <(find "$stage/usr/bin" "$stage/usr/lib" -type f -print0)

# The control data: the libraries' packages (dpkg-shlibdeps, which wants a source tree's
# control file to stand beside it) and the static libraries' source packages.
arch=$(dpkg --print-architecture)
version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$root/packaging/changelog")
shlib=$build/shlibdeps
rm -rf "$shlib" && mkdir -p "$shlib/debian"
printf 'Source: orvandel-kit\n\nPackage: orvandel-kit\nArchitecture: any\n' >"$shlib/debian/control"
depends=$(cd "$shlib" && dpkg-shlibdeps -O --ignore-missing-info \
  "$stage"/usr/bin/* "$stage"/usr/lib/orvandel-kit/* 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
# The installed unlocker needs the Qt platform plugin to show a window.
depends="$depends, qt6-qpa-plugins"
# What the blanks carry inside: the static libraries, and the portable blank's runtime, copies
# of the system's libraries (its build lists them) and Qt's platform plugins.
carried=qt6-qpa-plugins
for lib in $(awk '$1 == "bundled" {print $3}' "$build/portable/runtime-libraries.txt"); do
  owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null) || continue
  carried="$carried ${owner%%:*}"
done
static=$(dpkg-query -W -f='${source:Package} (= ${source:Version})\n' \
           libsodium-dev libxxhash-dev libzstd-dev $carried | sort -u | paste -sd, | sed 's/,/, /g')
size=$(du -sk --apparent-size "$stage" | cut -f1)
mkdir -p "$stage/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
    -e "s/@DEPENDS@/$depends/" -e "s/@STATIC@/$static/" \
    "$root/packaging/control.in" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f | sort | xargs md5sum) >"$stage/DEBIAN/md5sums"

# Every file's time the commit's; dpkg-deb clamps to SOURCE_DATE_EPOCH as well.
find "$stage" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
find "$stage" -type d -exec chmod 0755 {} +
find "$stage/usr" -type f -exec chmod go-w {} +
deb=$build/orvandel-kit_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null

dpkg-deb -I "$deb"
if command -v lintian >/dev/null; then
  lintian --pedantic --display-info --tag-display-limit 0 "$deb" || true
fi
echo "$deb"
