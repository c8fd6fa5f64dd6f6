#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need, and any named as
# arguments (tools/fuzz.sh asks for clang's).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config lld
  juce-modules-source
  libasound2-dev libjack-jackd2-dev jackd2 jack-tools
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
  libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils fonts-dejavu-core fonts-wqy-microhei xdotool imagemagick
  ccache
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
