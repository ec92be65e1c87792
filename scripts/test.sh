#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the test programs (stress,
# hygiene, load/unload and context checks included), then the reliability checks
# (entry fuzzer, the whole suite under ASan + UBSan), then the Windows DLL's tests
# under Wine.
#   NOX_SKIP_RELIABILITY=1 / NOX_SKIP_WINDOWS=1 leave out a stage (quicker local runs).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NOX_BUILD_DIR:-$root/build}"
started=$(date +%s)
bash "$root/scripts/setup.sh"
NOX_BUILD_DIR="$build" bash "$root/scripts/build.sh"

stages=0
(cd "$build" && ctest --output-on-failure --timeout 1500)
stages=$((stages + 1))

if [ "${NOX_SKIP_RELIABILITY:-0}" != 1 ]; then
  bash "$root/scripts/reliability.sh"
  stages=$((stages + 1))
fi
if [ "${NOX_SKIP_WINDOWS:-0}" != 1 ]; then
  bash "$root/scripts/windows.sh"
  stages=$((stages + 1))
fi

echo "test.sh: all done in $(($(date +%s) - started)) s"
echo "stages: ${stages} passed, 0 failed"
