#!/usr/bin/env bash
# Builds and tests everything, phase by phase:
#
#   tools/test.sh            every phase, in the order below
#   tools/test.sh PHASE...   only those (style, native, nothreads, wine,
#                            asan, tsan, fuzz, packages, bench)
#
# The native build and its tests come first, so that a plain fault shows
# within minutes. The last line sums up the test runs of every phase that
# ran (ctest counts of the native, Windows and sanitizer builds).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
passed=0
failed=0

# Runs ctest on a build directory and adds its counts to the summary.
run_ctest() {
  local log status=0
  log=$(mktemp)
  ctest --test-dir "$1" --output-on-failure -j "$jobs" "${@:2}" | tee "$log" || status=$?
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  rm -f "$log"
  if [ -n "$line" ]; then
    local total bad
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  return "$status"
}

phase_style() {
  echo "== clang-format and layers"
  git ls-files '*.cc' '*.h' | xargs clang-format-19 --dry-run -Werror
  python3 tools/check_layers.py
}

phase_native() {
  echo "== native build (GCC) and its tests"
  cmake -S . -B build/native -G Ninja -DQMCFG_TESTS=ON -DQMCFG_WERROR=ON >/dev/null
  cmake --build build/native -j "$jobs"
  run_ctest build/native
}

phase_nothreads() {
  echo "== the program built without threads, on the golden cases"
  cmake -S . -B build/nothreads -G Ninja -DQMCFG_TESTS=ON -DQMCFG_THREADS=OFF -DQMCFG_WERROR=ON \
    >/dev/null
  cmake --build build/nothreads -j "$jobs" --target qmcfg qmcfg-lint
  run_ctest build/nothreads -R '^golden(_lint)?$'
  # And the outputs of large documents, against those of the native build.
  [ -x build/native/qmcfg ] || build_program build/native
  python3 tests/processors/run_processors.py --binary build/native/qmcfg \
    --reference build/nothreads/qmcfg
}

phase_wine() {
  echo "== Windows x86-64 build (mingw-w64) and its tests under wine"
  cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DQMCFG_TESTS=ON -DQMCFG_WERROR=ON -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
  cmake --build build/windows -j "$jobs"
  # The programs must run on a bare Windows: they may import only the system's DLLs.
  for exe in qmcfg.exe qmcfg-lint.exe; do
    imports=$(x86_64-w64-mingw32-objdump -p "build/windows/$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    echo "$exe imports:" $imports
    for dll in $imports; do
      case "${dll,,}" in
        kernel32.dll | msvcrt.dll | bcrypt.dll | shell32.dll | advapi32.dll | ws2_32.dll | ntdll.dll) ;;
        *) echo "$exe needs $dll, which Windows does not provide"; exit 1 ;;
      esac
    done
  done
  # A private wine prefix under the build directory, made once: headless, quiet,
  # 64-bit only, without the .NET and HTML engines that it would offer to fetch.
  # Dot names must not look hidden by default, or the tests of the hidden
  # attribute could not see what the program did.
  export WINEPREFIX="$PWD/build/windows/wineprefix" WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$WINEPREFIX/.qmcfg-ready" ]; then
    rm -rf "$WINEPREFIX"
    { wineboot -i && wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f && wineserver -w; } \
      >build/windows/wineboot.log 2>&1 || { cat build/windows/wineboot.log; exit 1; }
    touch "$WINEPREFIX/.qmcfg-ready"
  fi
  # One wine server for all the runs (starting one per run costs seconds each),
  # stopped again when the tests are done or the script fails (a server left over
  # from an interrupted run is stopped first).
  wineserver -k 2>/dev/null || true
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # The first program started on a server also starts wine's background
  # services, which would inherit its output pipes and keep ctest waiting for
  # them to close: start them here, detached from every pipe.
  wine cmd /c exit </dev/null >/dev/null 2>&1
  run_ctest build/windows
  wineserver -k 2>/dev/null || true
  trap - EXIT
}

phase_asan() {
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer (clang-19)"
  CC=clang-19 CXX=clang++-19 cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQMCFG_SANITIZE=ON -DQMCFG_WERROR=ON >/dev/null
  cmake --build build/asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest build/asan
}

phase_tsan() {
  # Every test program that runs work on threads: the run's workers and the
  # input, the logger's lock, the encoders and readers ahead, and the loads
  # of large documents (the tests set the processors they need).
  echo "== ThreadSanitizer (clang-19): the test programs that use threads"
  CC=clang-19 CXX=clang++-19 cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQMCFG_TSAN=ON -DQMCFG_WERROR=ON >/dev/null
  cmake --build build/tsan -j "$jobs" --target platform_test logger_test schema_test config_test
  TSAN_OPTIONS=halt_on_error=1 \
    run_ctest build/tsan -R '^(platform_test|logger_test|schema_test|config_test)$'
}

phase_fuzz() {
  echo "== fuzzing (libFuzzer, clang-19; about a minute per target)"
  CC=clang-19 CXX=clang++-19 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQMCFG_FUZZ=ON -DQMCFG_TESTS=OFF -DQMCFG_WERROR=ON >/dev/null
  cmake --build build/fuzz -j "$jobs" --target fuzzers
  rm -rf build/fuzz/seeds && python3 fuzz/collect_seeds.py build/fuzz/seeds
  # Each target starts from the kept corpus (fuzz/corpus/<target>), the inputs
  # of past findings (fuzz/regressions/<target>) and the collected seeds. The
  # engine writes new inputs only to the first directory, a scratch corpus
  # under build/fuzz; the kept ones are refreshed by fuzz/merge_corpus.sh.
  kept_before=$(find fuzz/corpus fuzz/regressions -type f -printf '%p %s %T@\n' | sort | sha1sum)
  for target in fuzz_xml_reader fuzz_json_reader fuzz_texts fuzz_url fuzz_run fuzz_lint; do
    mkdir -p "build/fuzz/corpus/$target" "build/fuzz/findings"
    kept=()
    for dir in "fuzz/corpus/$target" "fuzz/regressions/$target"; do
      if [ -d "$dir" ]; then kept+=("$dir"); fi
    done
    # Any finding (crash, sanitizer report, failed property, leak, timeout)
    # makes the target exit non-zero and stops the script.
    dict=()
    case $target in
      fuzz_xml_reader | fuzz_json_reader | fuzz_run | fuzz_lint) dict=(-dict=fuzz/document.dict) ;;
    esac
    build/fuzz/fuzz/$target "${dict[@]}" -max_total_time="${QMCFG_FUZZ_SECONDS:-60}" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="build/fuzz/findings/$target-" \
      "build/fuzz/corpus/$target" "${kept[@]}" "build/fuzz/seeds/$target" \
      2>"build/fuzz/$target.log" ||
      { tail -n 40 "build/fuzz/$target.log"; echo "fuzz target $target failed"; exit 1; }
    grep -E '^Done [0-9]+ runs' "build/fuzz/$target.log" | sed "s/^/$target: /"
  done
  [ "$(find fuzz/corpus fuzz/regressions -type f -printf '%p %s %T@\n' | sort | sha1sum)" = \
    "$kept_before" ] || { echo "fuzzing changed the kept corpus under fuzz/"; exit 1; }
}

# The program alone, tests off, in a build directory of its own.
build_program() {
  cmake -S . -B "$1" -G Ninja -DQMCFG_TESTS=OFF "${@:2}" >/dev/null
  cmake --build "$1" -j "$jobs" >/dev/null
}

phase_packages() {
  echo "== packages (.deb and .zip), installation, lintian, reproducibility"
  # The builds of the other phases when they are there, else the program alone.
  # A build that is there is configured again and brought up to date: cpack
  # packs what was built without building it, and the packages' time stamps
  # are the last commit's as the configure step saw it, which the second
  # build below sees afresh.
  local dir
  for dir in build/native build/windows; do
    if [ -f "$dir/build.ninja" ]; then
      cmake -S . -B "$dir" >/dev/null
      cmake --build "$dir" -j "$jobs" >/dev/null
    fi
  done
  [ -f build/native/build.ninja ] || build_program build/native
  [ -f build/windows/build.ninja ] ||
    build_program build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
  rm -rf build/native/packages build/windows/packages build/native/stage build/windows/stage
  (cd build/native && cpack >/dev/null)
  (cd build/windows && cpack >/dev/null)
  cmake --install build/native --prefix build/native/stage >/dev/null
  cmake --install build/windows --prefix build/windows/stage >/dev/null
  local deb zip deb_files zip_files want
  deb=$(echo build/native/packages/qmcfg_*_amd64.deb)
  zip=$(echo build/windows/packages/qmcfg-*-windows-x86_64.zip)
  deb_files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  zip_files=$(unzip -Z1 "$zip")
  for want in ./usr/bin/qmcfg ./usr/bin/qmcfg-lint ./usr/share/man/man1/qmcfg.1.gz \
    ./usr/share/man/man1/qmcfg-lint.1.gz ./usr/share/doc/qmcfg/README.md \
    ./usr/share/doc/qmcfg/copyright ./usr/share/doc/qmcfg/changelog.gz \
    ./usr/share/bash-completion/completions/qmcfg ./usr/share/bash-completion/completions/qmcfg-lint \
    ./usr/share/qmcfg/qmcfg.xsd ./usr/share/qmcfg/qmcfg.schema.json \
    ./usr/share/lintian/overrides/qmcfg; do
    grep -qxF "$want" <<<"$deb_files" || { echo "$deb lacks $want"; exit 1; }
  done
  for want in qmcfg.exe qmcfg-lint.exe qmcfg.xsd qmcfg.schema.json README.md LICENSE; do
    grep -qx "qmcfg-[^/]*-windows-x86_64/$want" <<<"$zip_files" || { echo "$zip lacks $want"; exit 1; }
  done
  for want in native/stage/bin/qmcfg native/stage/bin/qmcfg-lint \
    native/stage/share/man/man1/qmcfg.1.gz native/stage/share/man/man1/qmcfg-lint.1.gz \
    native/stage/share/qmcfg/qmcfg.xsd windows/stage/qmcfg.exe windows/stage/qmcfg-lint.exe \
    windows/stage/qmcfg.xsd windows/stage/README.md; do
    [ -f "build/$want" ] || { echo "cmake --install did not make build/$want"; exit 1; }
  done
  echo "packages: $deb ($(wc -l <<<"$deb_files") entries), $zip ($(wc -l <<<"$zip_files") entries)"
  # Errors fail the check; warnings and notes are shown.
  lintian --fail-on error --allow-root "$deb"
  # A second build of the same tree, in other directories and without the
  # tests, must give the same bytes.
  rm -rf build/repro-native build/repro-windows
  build_program build/repro-native
  build_program build/repro-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
  (cd build/repro-native && cpack >/dev/null)
  (cd build/repro-windows && cpack >/dev/null)
  cmp "$deb" build/repro-native/packages/"$(basename "$deb")"
  cmp "$zip" build/repro-windows/packages/"$(basename "$zip")"
  echo "packages: two builds gave the same .deb and .zip"
}

phase_bench() {
  echo "== benchmark kit, small run (1 MB documents)"
  [ -x build/native/qmcfg ] || build_program build/native
  python3 bench/run.py --binary build/native/qmcfg --size 1M --runs 2 --warmup 0 \
    --work build/bench-small >/dev/null 2>&1 || { echo "benchmark kit failed"; exit 1; }
}

phases=("$@")
if [ ${#phases[@]} -eq 0 ]; then
  phases=(style native nothreads wine asan tsan fuzz packages bench)
fi
for phase in "${phases[@]}"; do
  case $phase in
    style | native | nothreads | wine | asan | tsan | fuzz | packages | bench) "phase_$phase" ;;
    *)
      echo "unknown phase $phase (style, native, nothreads, wine, asan, tsan, fuzz, packages, bench)"
      exit 2
      ;;
  esac
done
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
