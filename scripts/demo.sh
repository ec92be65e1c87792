#!/usr/bin/env bash
# Installs what is missing, builds, and renders the built-in demo clip through the
# plug-in into out/demo/ (frames and a contact sheet). Extra arguments go to nox-render.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NOX_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
NOX_BUILD_DIR="$build" bash "$root/scripts/build.sh"
mkdir -p "$root/out"
"$build/nox-render" --out "$root/out/demo" "$@"
