#!/usr/bin/env bash
# Regenerates the pictures of docs/guide.md from the built plug-in: builds the
# plug-in and nox-render, then renders every sweep listed in docs/guide/strips.txt
# into docs/guide/NAME.png and every shipped look (looks/*.preset) into
# docs/guide/looks/NAME.png. In host-clock mode the pictures are the same byte for
# byte on every run, so a changed picture means the plug-in changed.
#
#   scripts/guide.sh                 render all pictures into docs/guide/
#   scripts/guide.sh --check         render all into a scratch folder and report the
#                                    pictures that differ from docs/guide/ (exit 1)
#   scripts/guide.sh NAME...         only these pictures (with or without --check)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NOX_BUILD_DIR:-$root/build}"
list="$root/docs/guide/strips.txt"

check=0
wanted=()
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    -*) echo "guide: unknown option $arg" >&2; exit 2 ;;
    *) wanted+=("$arg") ;;
  esac
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target NoxTessel nox-render >/dev/null

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

common=()
differ=0
count=0
start=$SECONDS
while read -r name _ args; do
  case "$name" in
    ''|'#'*) continue ;;
    common) read -r -a common <<<"$args"; continue ;;
  esac
  if [ ${#wanted[@]} -gt 0 ] && [[ " ${wanted[*]} " != *" $name "* ]]; then continue; fi
  read -r -a extra <<<"$args"
  "$build/nox-render" -q --out "$scratch/$name" "${common[@]}" "${extra[@]}"
  count=$((count + 1))
  if [ $check -eq 1 ]; then
    if ! cmp -s "$scratch/$name/sweep.png" "$root/docs/guide/$name.png"; then
      echo "guide: docs/guide/$name.png differs from what the plug-in renders now" >&2
      differ=1
    fi
  else
    cp "$scratch/$name/sweep.png" "$root/docs/guide/$name.png"
  fi
done <"$list"

# The shipped looks (looks/*.preset), each the last of 16 frames on the backdrop its
# "# Try:" line names, into docs/guide/looks/NAME.png.
mkdir -p "$root/docs/guide/looks"
for preset in "$root"/looks/*.preset; do
  name="$(basename "$preset" .preset)"
  if [ ${#wanted[@]} -gt 0 ] && [[ " ${wanted[*]} " != *" $name "* ]]; then continue; fi
  backdrop="$(sed -n 's/^# Try:.*--demo-backdrop \([a-z]*\).*/\1/p' "$preset")"
  "$build/nox-render" -q --out "$scratch/$name" "${common[@]}" --frames 16 --sheet-frames 0 \
    --preset "$preset" ${backdrop:+--demo-backdrop "$backdrop"}
  count=$((count + 1))
  if [ $check -eq 1 ]; then
    if ! cmp -s "$scratch/$name/frame_0015.png" "$root/docs/guide/looks/$name.png"; then
      echo "guide: docs/guide/looks/$name.png differs from what the plug-in renders now" >&2
      differ=1
    fi
  else
    cp "$scratch/$name/frame_0015.png" "$root/docs/guide/looks/$name.png"
  fi
done

if [ $count -eq 0 ]; then echo "guide: no picture named ${wanted[*]}" >&2; exit 2; fi
pictures="$count picture$([ $count -eq 1 ] || echo s)"
if [ $check -eq 1 ]; then
  [ $differ -eq 0 ] && echo "guide: $pictures checked, all match ($((SECONDS - start)) s)"
  exit $differ
fi
echo "guide: $pictures written to docs/guide/ ($((SECONDS - start)) s)"
