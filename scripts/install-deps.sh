#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Does nothing when all are present; works as root or through sudo.
set -euo pipefail

packages=(
  cmake g++ make pkg-config lld
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libxerces-c-dev libpugixml-dev rapidjson-dev libpci-dev libedit-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth weston qt6-wayland
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
