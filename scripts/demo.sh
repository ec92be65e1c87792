#!/usr/bin/env bash
# Installs what is missing, builds only the plug-in and nox-render, and renders the
# built-in demo clip through a few looks in turn, each into its own folder under
# out/demo/ (frames and a contact sheet):
#
#   grid        the effect as it comes: the tessellated grid with light cut lines
#   motion      motion reveal: the effect shows only where the figure moves
#   studio-3d   the lit Studio 3D look with its rim and drop shadow
#   sparks      debris: glowing sparks that streak and cool as they fall
#   leaf-paper  debris: paper pieces that flutter down and land on the floor
#
# Each look is the first second of the clip (60 frames at 640x360), long enough for
# motion and debris to build up. Extra arguments go to every render and win over
# these (e.g. --frames 120 for the whole clip, --frames 30 for a quicker look).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NOX_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target NoxTessel nox-render

# The first five of the shipped looks (looks/*.preset), by the name after their number.
looks=(01-grid 02-motion 03-studio-3d 04-sparks 05-leaf-paper)
mkdir -p "$root/out/demo"
start=$SECONDS
for look in "${looks[@]}"; do
  name="${look#*-}"
  echo "demo: $name"
  "$build/nox-render" --out "$root/out/demo/$name" --frames 60 --preset "$root/looks/$look.preset" "$@"
done
echo "demo: ${#looks[@]} looks in $((SECONDS - start)) s; contact sheets: out/demo/*/contact_sheet.png"
