#!/usr/bin/env bash
# Installs every Debian package Framelift needs to build, run and test.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # The program's pictures are SVG files drawn with Qt's SVG renderer.
  qt6-svg-dev
  # libgstreamer1.0-dev also holds the test harness (gstreamer-check-1.0).
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools
  # The text renderer the subtitle overlay draws with (pango).
  gstreamer1.0-x
  libturbojpeg0-dev
  # EXIF in JPEG stills; exiv2 and djpeg read them back in the tests.
  libexif-dev exiv2 libjpeg-turbo-progs
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg fonts-liberation2 xvfb xauth xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
