#!/usr/bin/env bash
# Reliability checks beyond the normal test run, each in a build directory of its own:
#   1. the entry fuzzer (libFuzzer, clang, ASan + UBSan) for a bounded time;
#   2. the whole test suite built with ASan + UBSan, leaks checked at every exit;
#   3. the two-context test (two threads rendering at once) built with ThreadSanitizer,
#      with suppressions for the GL driver's own code only (tests/tsan.supp).
# Exits non-zero when either finds anything. A crash input lands in the fuzz build's
# artifact folder; copy it to fuzz/regressions/ so that test_reliability replays it.
#
# Environment: NOX_FUZZ_SECONDS (default 60), NOX_FUZZ_BUILD_DIR, NOX_ASAN_BUILD_DIR,
# NOX_TSAN_BUILD_DIR, NOX_RELIABILITY_SKIP_FUZZ=1, NOX_RELIABILITY_SKIP_ASAN=1 or
# NOX_RELIABILITY_SKIP_TSAN=1 to leave a part out.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fuzz_build="${NOX_FUZZ_BUILD_DIR:-$root/build/reliability-fuzz}"
asan_build="${NOX_ASAN_BUILD_DIR:-$root/build/reliability-asan}"
tsan_build="${NOX_TSAN_BUILD_DIR:-$root/build/reliability-tsan}"
fuzz_seconds="${NOX_FUZZ_SECONDS:-60}"
jobs="$(nproc)"

bash "$root/scripts/setup.sh" || exit 1

# Leaks of the GL driver stack are suppressed by library name; ours are not.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
# GCC 12's sanitizer runtime walks every thread's dynamic TLS through its hook on
# __tls_get_addr; with Debian 12's glibc that walk can read a stale entry and crash the
# leak checker's tracer ("Tracer caught signal 11", depending on the process's memory
# layout: seen in a plug-in host child twice). Without the hook, memory held only in
# dynamic TLS would be reported as leaked rather than hidden; the plug-in keeps none.
export ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=()
seconds() { date +%s; }

if [ "${NOX_RELIABILITY_SKIP_FUZZ:-0}" != 1 ]; then
  start=$(seconds)
  echo "reliability: building the entry fuzzer in $fuzz_build"
  if CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DNOX_BUILD_FUZZ=ON -DNOX_BUILD_TESTS=OFF -DNOX_BUILD_BENCH=OFF >/dev/null &&
    cmake --build "$fuzz_build" -j"$jobs" --target fuzz_entry; then
    built=$(seconds)
    corpus="$fuzz_build/corpus"
    artifacts="$fuzz_build/artifacts"
    mkdir -p "$corpus" "$artifacts"
    echo "reliability: fuzzing the entry for ${fuzz_seconds} s"
    # New inputs go to the build's corpus (first folder); the seeds stay as they are.
    if "$fuzz_build/fuzz/fuzz_entry" -max_total_time="$fuzz_seconds" -max_len=256 \
        -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" "$root/fuzz/corpus"; then
      echo "reliability: fuzzing found nothing (build $((built - start)) s," \
        "fuzzing $(($(seconds) - built)) s)"
    else
      echo "reliability: the fuzzer failed; inputs in $artifacts (copy them to fuzz/regressions/)"
      failed+=("fuzzing")
    fi
  else
    failed+=("fuzz build")
  fi
fi

if [ "${NOX_RELIABILITY_SKIP_ASAN:-0}" != 1 ]; then
  start=$(seconds)
  echo "reliability: building the tests with ASan + UBSan in $asan_build"
  if cmake -S "$root" -B "$asan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOX_SANITIZE=ON \
      -DNOX_BUILD_BENCH=OFF >/dev/null &&
    cmake --build "$asan_build" -j"$jobs"; then
    built=$(seconds)
    if (cd "$asan_build" && ctest --output-on-failure --timeout 1500); then
      echo "reliability: sanitizer run clean (build $((built - start)) s," \
        "tests $(($(seconds) - built)) s)"
    else
      failed+=("sanitizer tests")
    fi
  else
    failed+=("sanitizer build")
  fi
fi

if [ "${NOX_RELIABILITY_SKIP_TSAN:-0}" != 1 ]; then
  start=$(seconds)
  echo "reliability: building the two-context test with ThreadSanitizer in $tsan_build"
  # Only that program and the plug-in it loads: the whole suite under TSan would not fit
  # the time CI has.
  tsan=-fsanitize=thread
  if cmake -S "$root" -B "$tsan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOX_BUILD_BENCH=OFF \
      -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" -DCMAKE_EXE_LINKER_FLAGS="$tsan" \
      -DCMAKE_SHARED_LINKER_FLAGS="$tsan" -DCMAKE_MODULE_LINKER_FLAGS="$tsan" >/dev/null &&
    cmake --build "$tsan_build" -j"$jobs" --target test_threads NoxTessel; then
    built=$(seconds)
    if TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1" \
        "$tsan_build/tests/test_threads"; then
      echo "reliability: thread sanitizer run clean (build $((built - start)) s," \
        "test $(($(seconds) - built)) s)"
    else
      failed+=("thread sanitizer test")
    fi
  else
    failed+=("thread sanitizer build")
  fi
fi

if [ ${#failed[@]} -ne 0 ]; then
  echo "reliability: FAILED: ${failed[*]}"
  exit 1
fi
echo "reliability: all checks passed"
