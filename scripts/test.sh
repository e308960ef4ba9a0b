#!/usr/bin/env bash
# Builds everything and runs every test: the release build (unit, real-time,
# editor, host and renderer tests, Steinberg's VST3 validator in extensive mode, the
# LV2 validators on the built bundles, Ardour sessions run headless on the built VST3
# and LV2 (label "ardour"), the release archive's install and uninstall),
# the whole product cross-built for aarch64 and run under qemu (compared bit for bit
# with the release build: engine, renderer, hosted plug-ins; host tests, Standalone,
# its release archive), the same under AddressSanitizer and UndefinedBehaviorSanitizer,
# the thread-race test under ThreadSanitizer, and bounded fuzzing runs of the state
# restore and of the renderer's input files. Each stage's time is printed at the end.
#
#   scripts/test.sh            all of it
#   QUILLMOTH_QUICK=1 scripts/test.sh   the release build's tests only
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ -z "${QUILLMOTH_QUICK:-}" ]; then
  scripts/setup.sh --arch aarch64
else
  scripts/setup.sh
fi

# The commit's time for the compiler's __DATE__ and the archives (see scripts/build.sh).
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$epoch
fi

jobs=$(nproc)
fuzz_seconds=${QUILLMOTH_FUZZ_SECONDS:-60}
summary=()
passed_total=0
failed_total=0
stage_started=$SECONDS

stage_time() { # label: the time since the last stage ended
  summary+=("$1: $((SECONDS - stage_started)) s")
  stage_started=$SECONDS
}

configure() { # dir, extra cmake arguments...
  configure_project . "$@"
}

configure_project() { # source dir, build dir, extra cmake arguments...
  local source=$1 dir=$2
  shift 2
  cmake -S "$source" -B "$dir" -G Ninja -Wno-dev "$@" >"$dir.configure.log" 2>&1 || {
    cat "$dir.configure.log"
    return 1
  }
}

run_ctest() { # label, dir, ctest arguments...
  local label=$1 dir=$2
  shift 2
  local log="$dir/ctest.log" status=0
  ctest --test-dir "$dir" --output-on-failure --timeout 900 -j "$jobs" "$@" 2>&1 | tee "$log" || status=$?
  local line passed failed
  line=$(grep -E "tests passed, [0-9]+ tests? failed out of" "$log" | tail -n 1 || true)
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  [ -n "$line" ] || { failed=1; total=1; }
  passed=$((total - failed))
  passed_total=$((passed_total + passed))
  failed_total=$((failed_total + failed))
  summary+=("$label: $passed passed, $failed failed")
  [ "$status" -eq 0 ] && [ "$failed" -eq 0 ]
}

mkdir -p build
configure build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
status=0
run_ctest "release" build || status=1
stage_time "release stage"

if [ -z "${QUILLMOTH_QUICK:-}" ]; then
  # The whole product for aarch64 (scripts/build.sh --arch aarch64: plug-ins, renderer,
  # Standalone, benchmark, release archive) and its tests under qemu as a Cortex-A72,
  # which compare it with the release build just made.
  scripts/build.sh --arch aarch64
  cmake --build build-aarch64-release -j "$jobs" --target quillmoth_cross_tests
  run_ctest "aarch64 (qemu)" build-aarch64-release -L aarch64 || status=1
  stage_time "aarch64 stage"

  mkdir -p build-asan
  configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMOTH_SANITIZE=address,undefined \
    -DQUILLMOTH_BUILD_BENCHMARKS=OFF
  cmake --build build-asan -j "$jobs"
  # The renderer's end-to-end test reads FLAC, and JUCE's FLAC reader left-shifts
  # negative samples (defined in C++20, flagged by UBSan in C++17); it runs in the
  # release stage only.
  ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
    run_ctest "address+undefined" build-asan -E "RenderToolTest\\.OutputMatchesTheProcessorRunInProcess" || status=1
  stage_time "address+undefined stage"

  mkdir -p build-tsan
  configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMOTH_SANITIZE=thread \
    -DQUILLMOTH_BUILD_BENCHMARKS=OFF -DQUILLMOTH_BUILD_TOOLS=OFF -DQUILLMOTH_TEST_GROUPS=
  cmake --build build-tsan -j "$jobs" --target quillmoth_realtime_tests
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run_ctest "thread" build-tsan -R "Realtime\\.(AutomationFromOtherThreads|Lv2StateSavedWhileRunning)" || status=1
  stage_time "thread stage"

  mkdir -p build-fuzz
  configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DQUILLMOTH_SANITIZE=address,fuzzer-no-link -DQUILLMOTH_FUZZ=ON \
    -DQUILLMOTH_FUZZ_SECONDS="$fuzz_seconds" -DQUILLMOTH_BUILD_BENCHMARKS=OFF -DQUILLMOTH_BUILD_TOOLS=OFF \
    -DQUILLMOTH_TEST_GROUPS=
  # The two fuzzers run side by side, each for $fuzz_seconds.
  cmake --build build-fuzz -j "$jobs" --target quillmoth_state_fuzzer quillmoth_audio_input_fuzzer
  run_ctest "fuzz" build-fuzz -R "state_fuzzer|audio_input_fuzzer" || status=1
  stage_time "fuzz stage"
fi

echo
printf '%s\n' "${summary[@]}"
echo "all: $passed_total passed, $failed_total failed"
exit "$status"
