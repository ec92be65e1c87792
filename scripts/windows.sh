#!/usr/bin/env bash
# Cross-builds the Windows plug-in NoxTessel.dll and its test program with MinGW-w64,
# checks what the DLL exports and imports, and runs the tests under Wine (a fresh
# prefix, a virtual X display, OpenGL through Mesa's llvmpipe).
#
#   bash scripts/windows.sh            install what is missing, build, check, test
#   NOX_WIN_BUILD_DIR=dir              build folder (default build/windows)
#   NOX_WIN_SKIP_TESTS=1               stop after the DLL checks
#   NOX_WIN_KEEP_PREFIX=1              keep the Wine prefix for a look afterwards
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${NOX_WIN_BUILD_DIR:-$root/build/windows}"
deps="$build/_deps"
mingw=x86_64-w64-mingw32
started=$(date +%s)
stage_start=$started
stage() {
  local now
  now=$(date +%s)
  echo "windows: $1 ($((now - stage_start)) s)"
  stage_start=$now
}

# ---- Debian packages: the cross compiler, Wine, a virtual display, GLEW's sources.
packages=(g++-mingw-w64-x86-64 wine wine64 xvfb xauth dpkg-dev cmake googletest)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
stage "packages present"

# ---- GLEW for MinGW, static, from Debian's source package. A private apt
# configuration holds the deb-src entry so the machine's own lists stay untouched.
glew_lib="$deps/glew/src/lib/libglew32.a"
if [ ! -f "$glew_lib" ]; then
  rm -rf "$deps/glew"
  mkdir -p "$deps/glew/apt/lists/partial"
  suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  echo "deb-src http://deb.debian.org/debian $suite main" >"$deps/glew/apt/sources.list"
  apt_private=(-o "Dir::Etc::SourceList=$deps/glew/apt/sources.list"
    -o "Dir::Etc::SourceParts=/dev/null" -o "Dir::State::Lists=$deps/glew/apt/lists")
  apt-get -qq "${apt_private[@]}" update
  (cd "$deps/glew" && apt-get -qq "${apt_private[@]}" source --download-only glew 2>/dev/null)
  (cd "$deps/glew" && dpkg-source -x glew_*.dsc src >/dev/null)
  make -C "$deps/glew/src" -j"$(nproc)" SYSTEM=linux-mingw64 AR="$mingw-ar" glew.lib.static \
    >"$deps/glew/build.log" 2>&1 || {
    tail -20 "$deps/glew/build.log"
    exit 1
  }
fi
stage "GLEW static library ready"

# ---- Cross-build the DLL and the test program.
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DNOX_WINDOWS_GLEW_ROOT="$deps/glew/src" -DNOX_BUILD_BENCH=OFF \
  >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log"
  exit 1
}
targets=(--target NoxTessel)
if [ -z "${NOX_WIN_SKIP_TESTS:-}" ]; then targets+=(--target test_windows); fi
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
dll="$build/NoxTessel.dll"
stage "built $(basename "$dll") ($(stat -c %s "$dll") bytes)"

# ---- What the DLL shows a host: exactly the two entries, only system DLLs below it.
pe="$("$mingw-objdump" -p "$dll")"
exports="$(printf '%s\n' "$pe" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')"
imports="$(printf '%s\n' "$pe" | sed -n 's/^\s*DLL Name: //p' | sort -f | tr '\n' ' ')"
echo "windows: exports: $exports"
echo "windows: imports: $imports"
if [ "$exports" != "SetLogCallback plugMain " ]; then
  echo "windows: FAIL: the DLL must export exactly plugMain and SetLogCallback" >&2
  exit 1
fi
system_dlls=" kernel32.dll msvcrt.dll opengl32.dll user32.dll gdi32.dll advapi32.dll "
for dll_name in $imports; do
  lower="$(printf '%s' "$dll_name" | tr '[:upper:]' '[:lower:]')"
  if [[ "$system_dlls" != *" $lower "* ]]; then
    echo "windows: FAIL: $dll_name is not a Windows system DLL" >&2
    exit 1
  fi
done
stage "exports and imports checked"

if [ -n "${NOX_WIN_SKIP_TESTS:-}" ]; then exit 0; fi

# ---- The tests under Wine, in a prefix of their own with its own home folder.
scratch="$(mktemp -d /tmp/win-run.XXXXXX)"
export WINEPREFIX="$scratch/prefix"
export HOME="$scratch/home"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installers: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$HOME"
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ -z "${NOX_WIN_KEEP_PREFIX:-}" ]; then rm -rf "$scratch"; else echo "windows: prefix kept in $WINEPREFIX"; fi
}
trap cleanup EXIT
status=0
(cd "$build" && xvfb-run -a -s "-screen 0 640x480x24" wine ./test_windows.exe --gtest_color=no) ||
  status=$?
wineserver -w 2>/dev/null || true
stage "tests ran under Wine (exit $status)"

perf_log="$(find -L "$WINEPREFIX/drive_c/users" -path '*NoxFX/perf.log' 2>/dev/null | head -1)"
if [ -n "$perf_log" ]; then
  echo "windows: ${perf_log#"$WINEPREFIX/"}: $(cat "$perf_log")"
else
  echo "windows: FAIL: no Documents\\NoxFX\\perf.log in the Wine prefix" >&2
  status=1
fi
echo "windows: total $(($(date +%s) - started)) s"
exit "$status"
