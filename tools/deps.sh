#!/usr/bin/env bash
# Installs what building and testing the Quillon libraries needs, when it is missing (Debian/Ubuntu).
#   tools/deps.sh          compiler, CMake, Ninja, Python, GoogleTest, Google Benchmark, MPFR and GMP (test
#                          references and the table generators), MPC (the complex accuracy tool), mpmath (the
#                          Python table generators); pkg-config, dpkg-dev and file for the install check and the
#                          Debian package (cpack -G DEB)
#   tools/deps.sh bench    also the peer libraries the benchmarks compare with
set -euo pipefail
packages=(g++ cmake ninja-build python3 python3-mpmath binutils ccache libgtest-dev libgmock-dev libbenchmark-dev
  libmpfr-dev libgmp-dev libmpc-dev pkg-config dpkg-dev file)
if [ "${1:-}" = "bench" ]; then
  packages+=(libvolk2-dev libfftw3-dev libsleef-dev libliquid-dev libmpfr-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
