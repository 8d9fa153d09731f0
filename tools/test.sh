#!/usr/bin/env bash
# Builds and tests everything: the style check, the Windows cross build, the
# sanitizer build with its full test run, and the native build with its full
# test run (whose summary is the last thing printed).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== clang-format"
git ls-files '*.cc' '*.h' | xargs clang-format-19 --dry-run -Werror

echo "== Windows x86-64 build (mingw-w64)"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DQMCFG_WERROR=ON -DQMCFG_TESTS=OFF >/dev/null
cmake --build build/windows -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer (clang-19)"
CC=clang-19 CXX=clang++-19 cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQMCFG_SANITIZE=ON -DQMCFG_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== fuzzing (libFuzzer, clang-19; about a minute per target)"
CC=clang-19 CXX=clang++-19 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQMCFG_FUZZ=ON -DQMCFG_TESTS=OFF -DQMCFG_WERROR=ON >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzzers
rm -rf build/fuzz/seeds && python3 fuzz/collect_seeds.py build/fuzz/seeds
for target in fuzz_xml_reader fuzz_json_reader fuzz_texts fuzz_url fuzz_run; do
  mkdir -p "build/fuzz/corpus/$target" "build/fuzz/findings"
  # Any finding (crash, sanitizer report, failed property, leak, timeout)
  # makes the target exit non-zero and stops the script.
  build/fuzz/fuzz/$target -max_total_time="${QMCFG_FUZZ_SECONDS:-60}" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="build/fuzz/findings/$target-" \
    "build/fuzz/corpus/$target" "build/fuzz/seeds/$target" 2>"build/fuzz/$target.log" ||
    { tail -n 40 "build/fuzz/$target.log"; echo "fuzz target $target failed"; exit 1; }
  grep -E '^Done [0-9]+ runs' "build/fuzz/$target.log" | sed "s/^/$target: /"
done

echo "== native build (GCC)"
cmake -S . -B build/native -G Ninja -DQMCFG_WERROR=ON >/dev/null
cmake --build build/native -j "$jobs"

echo "== benchmark kit, small run (1 MB documents)"
python3 bench/run.py --binary build/native/qmcfg --size 1M --runs 2 --warmup 0 \
  --work build/bench-small >/dev/null 2>&1 || { echo "benchmark kit failed"; exit 1; }
ctest --test-dir build/native --output-on-failure -j "$jobs"
