#!/usr/bin/env bash
# Builds and tests everything: the style check, the Windows cross build with
# its tests under wine, the sanitizer build with its full test run, the native
# build, the release packages, and the native full test run (whose summary is
# the last thing printed).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== clang-format"
git ls-files '*.cc' '*.h' | xargs clang-format-19 --dry-run -Werror

echo "== Windows x86-64 build (mingw-w64) and its tests under wine"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DQMCFG_WERROR=ON -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build build/windows -j "$jobs"
# The program must run on a bare Windows: it may import only the system's DLLs.
imports=$(x86_64-w64-mingw32-objdump -p build/windows/qmcfg.exe | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "qmcfg.exe imports:" $imports
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | bcrypt.dll | shell32.dll | advapi32.dll | ws2_32.dll | ntdll.dll) ;;
    *) echo "qmcfg.exe needs $dll, which Windows does not provide"; exit 1 ;;
  esac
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
ctest --test-dir build/windows --output-on-failure -j "$jobs"
wineserver -k 2>/dev/null || true
trap - EXIT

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
# Each target starts from the kept corpus (fuzz/corpus/<target>), the inputs
# of past findings (fuzz/regressions/<target>) and the collected seeds. The
# engine writes new inputs only to the first directory, a scratch corpus
# under build/fuzz; the kept ones are refreshed by fuzz/merge_corpus.sh.
kept_before=$(find fuzz/corpus fuzz/regressions -type f -printf '%p %s %T@\n' | sort | sha1sum)
for target in fuzz_xml_reader fuzz_json_reader fuzz_texts fuzz_url fuzz_run; do
  mkdir -p "build/fuzz/corpus/$target" "build/fuzz/findings"
  kept=()
  for dir in "fuzz/corpus/$target" "fuzz/regressions/$target"; do
    if [ -d "$dir" ]; then kept+=("$dir"); fi
  done
  # Any finding (crash, sanitizer report, failed property, leak, timeout)
  # makes the target exit non-zero and stops the script.
  build/fuzz/fuzz/$target -max_total_time="${QMCFG_FUZZ_SECONDS:-60}" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="build/fuzz/findings/$target-" \
    "build/fuzz/corpus/$target" "${kept[@]}" "build/fuzz/seeds/$target" \
    2>"build/fuzz/$target.log" ||
    { tail -n 40 "build/fuzz/$target.log"; echo "fuzz target $target failed"; exit 1; }
  grep -E '^Done [0-9]+ runs' "build/fuzz/$target.log" | sed "s/^/$target: /"
done
[ "$(find fuzz/corpus fuzz/regressions -type f -printf '%p %s %T@\n' | sort | sha1sum)" = \
  "$kept_before" ] || { echo "fuzzing changed the kept corpus under fuzz/"; exit 1; }

echo "== native build (GCC)"
cmake -S . -B build/native -G Ninja -DQMCFG_WERROR=ON >/dev/null
cmake --build build/native -j "$jobs"

echo "== packages (.deb and .zip) and installation"
rm -rf build/native/packages build/windows/packages build/native/stage build/windows/stage
(cd build/native && cpack >/dev/null)
(cd build/windows && cpack >/dev/null)
cmake --install build/native --prefix build/native/stage >/dev/null
cmake --install build/windows --prefix build/windows/stage >/dev/null
deb=$(echo build/native/packages/qmcfg_*_amd64.deb)
zip=$(echo build/windows/packages/qmcfg-*-windows-x86_64.zip)
deb_files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
zip_files=$(unzip -Z1 "$zip")
for want in ./usr/bin/qmcfg ./usr/share/man/man1/qmcfg.1.gz ./usr/share/doc/qmcfg/README.md; do
  grep -qxF "$want" <<<"$deb_files" || { echo "$deb lacks $want"; exit 1; }
done
for want in qmcfg.exe README.md; do
  grep -qx "qmcfg-[^/]*-windows-x86_64/$want" <<<"$zip_files" || { echo "$zip lacks $want"; exit 1; }
done
for want in native/stage/bin/qmcfg native/stage/share/man/man1/qmcfg.1.gz windows/stage/qmcfg.exe \
  windows/stage/README.md; do
  [ -f "build/$want" ] || { echo "cmake --install did not make build/$want"; exit 1; }
done
echo "packages: $deb ($(wc -l <<<"$deb_files") entries), $zip ($(wc -l <<<"$zip_files") entries)"

echo "== benchmark kit, small run (1 MB documents)"
python3 bench/run.py --binary build/native/qmcfg --size 1M --runs 2 --warmup 0 \
  --work build/bench-small >/dev/null 2>&1 || { echo "benchmark kit failed"; exit 1; }
ctest --test-dir build/native --output-on-failure -j "$jobs"
