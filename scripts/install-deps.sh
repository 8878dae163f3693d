#!/usr/bin/env bash
# Installs the Debian packages Velmaro needs to build, run and test. Safe to run again.
set -euo pipefail
PACKAGES=(
  cmake g++ ninja-build pkg-config ccache git
  qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
  qt6-webchannel-dev libqt6svg6 xvfb xauth dbus dbus-x11 at-spi2-core python3-pyatspi
  libcurl4-openssl-dev libpcre2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libebur128-dev
  libgtest-dev googletest libturbojpeg0-dev
  ffmpeg python3 python3-mutagen curl openssl yt-dlp desktop-file-utils playerctl
  eyed3 libimage-exiftool-perl
  clang libclang-rt-14-dev
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
