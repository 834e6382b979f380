#!/usr/bin/env bash
# Installs the Debian packages the library, its tests, benchmarks and fuzz targets need, and
# generates a locale with a decimal comma (de_DE.UTF-8) for the tests of locale-independent
# number text. Idempotent: runs apt-get update at most once and installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build git pkg-config iproute2 util-linux
  libzmq3-dev cppzmq-dev libjsoncpp-dev libzip-dev
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  libeigen3-dev googletest libgtest-dev libgmock-dev libbenchmark-dev unzip
  clang libclang-rt-14-dev libomp-14-dev locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ ${#missing[@]} -ne 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
