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

echo "== native build (GCC)"
cmake -S . -B build/native -G Ninja -DQMCFG_WERROR=ON >/dev/null
cmake --build build/native -j "$jobs"
ctest --test-dir build/native --output-on-failure -j "$jobs"
