#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the kit need,
# and only those that are missing. Nothing is downloaded from anywhere else.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-qpa-plugins libgl-dev
  libsodium-dev libgmime-3.0-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick dbus at-spi2-core python3-pyatspi poppler-utils
  fonts-dejavu-core
  libxxhash-dev libzstd-dev desktop-file-utils xdg-utils dpkg-dev fakeroot lintian file
  appstream man-db mmdebstrap tzdata
  clang libclang-rt-dev
  libcurl4-openssl-dev libssl-dev openssl libsecret-1-dev
  gnome-keyring libsecret-tools dovecot-imapd dovecot-lmtpd postfix
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
# Postfix asks what kind of mail system this is; the tests run their own, so: none.
echo "postfix postfix/main_mailer_type select No configuration" | $SUDO debconf-set-selections
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
