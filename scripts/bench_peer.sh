#!/usr/bin/env bash
# The peer benchmarks (optical flow; background subtraction): installs OpenCV from Debian (for this benchmark only;
# the plug-in and the tests never need it), builds the optional target and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! dpkg -s libopencv-dev >/dev/null 2>&1; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends libopencv-dev
fi

build="${BUILD_DIR:-build}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" "${launcher[@]}" -DNOX_BUILD_BENCH=ON -DNOX_BUILD_PEER_BENCH=ON
cmake --build "$build" -j2 --target field_peer_bench background_peer_bench
"$build/bench/field_peer_bench"
"$build/bench/background_peer_bench"
