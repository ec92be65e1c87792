#!/usr/bin/env bash
# Media benchmark, one run: the demo figure as a 640x360 ProRes 4444 clip, rendered
# clip to clip by nox-render with a copy-only effect against the ffmpeg command-line
# tool doing the same decode and encode (the floor for this work; target: at most
# 1.3 times its time), then through Nox Tessel with the tool's own share of the wall
# time (decode, conversion, upload, readback, encode). Runs alternate and the best
# of each is kept, since the machine is shared.
#   NOX_BUILD_DIR (default build), NOX_MEDIA_BENCH_FRAMES (default 120),
#   NOX_MEDIA_BENCH_RUNS (default 3).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NOX_BUILD_DIR:-$root/build}"
frames="${NOX_MEDIA_BENCH_FRAMES:-120}"
runs="${NOX_MEDIA_BENCH_RUNS:-3}"

# The ffmpeg command-line tool is needed here only, so it is installed here only.
if ! command -v ffmpeg >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends ffmpeg
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target nox-render nox_probe_effect NoxTessel >/dev/null
render="$build/nox-render"
probe="$build/tools/NoxProbe.so"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$render" --plugin "$probe" -q --frames "$frames" --out "$work/demo.mov"

now() { date +%s.%N; }
best() { python3 -c "import sys; print(min(float(x) for x in sys.argv[1:]))" "$@"; }

ffmpeg_times=()
copy_times=()
for ((r = 0; r < runs; r++)); do
  t0=$(now)
  ffmpeg -v error -y -i "$work/demo.mov" -c:v prores_ks -profile:v 4444 \
    -pix_fmt yuva444p10le "$work/ffmpeg.mov"
  t1=$(now)
  "$render" --plugin "$probe" -q "$work/demo.mov" --out "$work/copy.mov"
  t2=$(now)
  ffmpeg_times+=("$(python3 -c "print($t1 - $t0)")")
  copy_times+=("$(python3 -c "print($t2 - $t1)")")
done
ff=$(best "${ffmpeg_times[@]}")
copy=$(best "${copy_times[@]}")
python3 - "$frames" "$ff" "$copy" <<'PY'
import sys
frames, ff, copy = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
ratio = copy / ff
print(f"media_bench: {frames} frames 640x360 ProRes 4444 -> ProRes 4444")
print(f"  ffmpeg command line      {ff:7.2f} s  {frames / ff:6.1f} frames/s")
print(f"  nox-render, copy effect  {copy:7.2f} s  {frames / copy:6.1f} frames/s")
print(f"  ratio nox-render/ffmpeg  {ratio:7.2f}   (target <= 1.30: {'met' if ratio <= 1.3 else 'NOT met'})")
PY

tessel_frames=$(( frames < 30 ? frames : 30 ))
echo "  Nox Tessel, $tessel_frames frames:"
"$render" -q --stats --frames "$tessel_frames" "$work/demo.mov" --out "$work/tessel.mov" 2>&1 |
  sed 's/^/    /'
