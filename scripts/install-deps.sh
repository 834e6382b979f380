#!/usr/bin/env bash
# Installs the Debian packages the library, its tests and benchmarks need.
# Idempotent: runs apt-get update at most once and installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build git pkg-config iproute2 util-linux
  libzmq3-dev cppzmq-dev libjsoncpp-dev libzip-dev
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  libeigen3-dev googletest libgtest-dev libgmock-dev libbenchmark-dev unzip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
