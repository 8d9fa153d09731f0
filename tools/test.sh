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

# A copy of the tree as git sees it (tracked files, and untracked ones that
# are not ignored, as they stand in the working tree): dpkg-buildpackage
# writes into the tree it builds and beside it, and this one stays clean.
copy_tree() {
  rm -rf "$1" && mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$1"
}

# The Debian source package of a copy of the tree in $1/qmcfg-VERSION
# (dpkg-source), and the .deb made from it by dpkg-buildpackage, with its
# tests or, given nocheck, without them and their build dependencies (the
# build option and the profile, as a builder sets both); its log in $1.
deb_build() {
  local src=$1/qmcfg-$version options="parallel=$jobs" profiles=()
  if [ "${2:-}" = nocheck ]; then
    options+=" nocheck"
    profiles=(-Pnocheck)
  fi
  copy_tree "$src"
  (cd "$1" && dpkg-source -b "qmcfg-$version" >/dev/null)
  (cd "$src" && DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -us -uc -b "${profiles[@]}") \
    >"$1/build.log" 2>&1 ||
    { tail -n 60 "$1/build.log"; echo "dpkg-buildpackage failed in $src (log: $1/build.log)"; exit 1; }
}

phase_packages() {
  echo "== packages (Debian source package and .deb, Windows .zip), contents, lintian, hardening, reproducibility"
  local version arch
  version=$(dpkg-parsechangelog -S Version)
  arch=$(dpkg --print-architecture)
  # The Windows zip from the build of the wine phase when it is there, else
  # from the programs alone. A build that is there is configured again and
  # brought up to date: cpack packs what was built without building it, and
  # the zip's time stamps are the last commit's as the configure step saw it.
  if [ -f build/windows/build.ninja ]; then
    cmake -S . -B build/windows >/dev/null
    cmake --build build/windows -j "$jobs" >/dev/null
  else
    build_program build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
  fi
  [ -f build/native/build.ninja ] || build_program build/native
  cmake --build build/native -j "$jobs" >/dev/null
  rm -rf build/windows/packages build/native/stage build/windows/stage
  (cd build/windows && cpack >/dev/null)
  cmake --install build/native --prefix build/native/stage >/dev/null
  cmake --install build/windows --prefix build/windows/stage >/dev/null
  local zip zip_files want
  zip=build/windows/packages/qmcfg-$version-windows-x86_64.zip
  [ -f "$zip" ] || { echo "cpack made no $zip:" build/windows/packages/*; exit 1; }
  zip_files=$(unzip -Z1 "$zip")
  for want in qmcfg.exe qmcfg-lint.exe qmcfg.xsd qmcfg.schema.json README.md NEWS.md LICENSE \
    qmcfg.txt qmcfg-lint.txt samples/config.xml samples/config.json samples/json-keys.md; do
    grep -qxF "qmcfg-$version-windows-x86_64/$want" <<<"$zip_files" || { echo "$zip lacks $want"; exit 1; }
  done
  # The manual pages in the zip are plain text: no overstriking, no escape
  # sequences, and the page of this version.
  for want in qmcfg qmcfg-lint; do
    local text="build/windows/stage/$want.txt"
    if grep -q $'[\b\e]' "$text" || ! grep -q "^${want^^}(1) .*User Commands" "$text" ||
      ! grep -qF "qmcfg $version" "$text"; then
      echo "$text is not the plain text of the manual page $want(1) of $version"; exit 1
    fi
  done
  # What `cmake --install` puts in a prefix on Linux.
  for want in bin/qmcfg bin/qmcfg-lint share/man/man1/qmcfg.1 share/man/man1/qmcfg-lint.1 \
    share/qmcfg/qmcfg.xsd share/qmcfg/qmcfg.schema.json share/bash-completion/completions/qmcfg \
    share/bash-completion/completions/qmcfg-lint; do
    [ -f "build/native/stage/$want" ] || { echo "cmake --install did not make build/native/stage/$want"; exit 1; }
  done
  for want in qmcfg.exe qmcfg-lint.exe qmcfg.xsd README.md qmcfg.txt samples/config.xml; do
    [ -f "build/windows/stage/$want" ] || { echo "cmake --install did not make build/windows/stage/$want"; exit 1; }
  done

  # The Debian source package and, from it, the .deb, its tests run.
  rm -rf build/deb
  mkdir -p build/deb/one build/deb/two
  deb_build build/deb/one
  local deb=build/deb/one/qmcfg_${version}_${arch}.deb root=build/deb/one/root deb_files
  # The counts of its tests (dh_auto_test runs ctest) go into the summary.
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' build/deb/one/build.log |
    tail -n 1)
  [ -n "$line" ] || { echo "dpkg-buildpackage ran no tests (log: build/deb/one/build.log)"; exit 1; }
  echo "packages: dh_auto_test: $line"
  passed=$((passed + $(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")))
  dpkg-deb -x "$deb" "$root"
  deb_files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
  local wanted=(usr/bin/qmcfg usr/bin/qmcfg-lint usr/share/man/man1/qmcfg.1.gz
    usr/share/man/man1/qmcfg-lint.1.gz usr/share/qmcfg/qmcfg.xsd usr/share/qmcfg/qmcfg.schema.json
    usr/share/bash-completion/completions/qmcfg usr/share/bash-completion/completions/qmcfg-lint
    usr/share/doc/qmcfg/copyright usr/share/doc/qmcfg/changelog.gz
    usr/share/doc/qmcfg/examples/config.xml usr/share/doc/qmcfg/examples/config.json
    usr/share/doc/qmcfg/examples/json-keys.md)
  for want in packaging/zsh/_qmcfg packaging/zsh/_qmcfg-lint; do
    [ ! -f "$want" ] || wanted+=("usr/share/zsh/vendor-completions/${want##*/}")
  done
  for want in packaging/fish/qmcfg.fish packaging/fish/qmcfg-lint.fish; do
    [ ! -f "$want" ] || wanted+=("usr/share/fish/vendor_completions.d/${want##*/}")
  done
  for want in "${wanted[@]}"; do
    grep -qxF "./$want" <<<"$deb_files" || { echo "$deb lacks /$want"; exit 1; }
  done
  # Documents that Debian compresses when they are large.
  for want in README.md NEWS.md; do
    grep -qxE "\./usr/share/doc/qmcfg/$want(\.gz)?" <<<"$deb_files" ||
      { echo "$deb lacks /usr/share/doc/qmcfg/$want"; exit 1; }
  done
  # The README there is the users' one, once it is written.
  local readme=doc/README.users.md
  [ -f "$readme" ] || readme=README.md
  zcat -f "$root"/usr/share/doc/qmcfg/README.md* | cmp -s - "$readme" ||
    { echo "/usr/share/doc/qmcfg/README.md is not $readme"; exit 1; }
  # Linked dynamically (shared libraries, their packages as dependencies),
  # and hardened. Control flow protection needs every object of a program
  # marked, the C library's start files too; Debian 12's are not, so no
  # program built there is marked, and it is asked for only where they are.
  local cfi=--nocfprotection
  if readelf -n "$(gcc -print-file-name=crti.o)" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
    cfi=
  fi
  for want in qmcfg qmcfg-lint; do
    readelf -d "$root/usr/bin/$want" | grep -q 'NEEDED.*libstdc++' ||
      { echo "/usr/bin/$want of the package is not linked to the shared C++ library"; exit 1; }
  done
  dpkg-deb -f "$deb" Depends | grep -q 'libstdc++6' ||
    { echo "$deb does not depend on libstdc++6: $(dpkg-deb -f "$deb" Depends)"; exit 1; }
  hardening-check $cfi "$root/usr/bin/qmcfg" "$root/usr/bin/qmcfg-lint"
  # The programs of the package run on its examples: the sample's folder,
  # and the JSON sample prints as the XML one.
  LOGGER_DISCARD=1 "$root/usr/bin/qmcfg" -print-folders "$root/usr/share/doc/qmcfg/examples/config.xml" |
    grep -q '^"Photos" (abcd-1234)$' || { echo "the packaged qmcfg does not read the packaged sample"; exit 1; }
  cmp <(LOGGER_DISCARD=1 "$root/usr/bin/qmcfg" -print-config "$root/usr/share/doc/qmcfg/examples/config.xml") \
    <(LOGGER_DISCARD=1 "$root/usr/bin/qmcfg" -json -print-config "$root/usr/share/doc/qmcfg/examples/config.json")
  "$root/usr/bin/qmcfg-lint" "$root/usr/share/doc/qmcfg/examples/config.xml"
  # Every path under /usr that an installed manual page or README names is in
  # the package (compressed, where Debian compresses what it names).
  local named path
  named=$({
    for want in "$root"/usr/share/man/man1/*.gz; do zcat "$want"; done |
      sed -e 's/\\-/-/g' -e 's/\\[&%:~]//g' -e 's/\\f[BIRP]//g' -e 's/\\(..//g'
    zcat -f "$root"/usr/share/doc/qmcfg/README.md*
  } | grep -oE '/usr/[A-Za-z0-9_.+/-]*' | sed -E 's/[.]+$//' | sort -u)
  [ -n "$named" ] || { echo "no /usr path found in the installed manual pages and README"; exit 1; }
  for path in $named; do
    [ -e "$root$path" ] || [ -e "$root$path.gz" ] ||
      { echo "$path, named by an installed manual page or README, is not in the package"; exit 1; }
  done
  echo "packages: the manual pages and README name $(wc -l <<<"$named") paths under /usr, all in the package"
  # One version, debian/changelog's: the package's, the programs', the
  # manual pages', the zip's (above) and the newest of NEWS.md.
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "$deb is not of version $version"; exit 1; }
  [ "$("$root/usr/bin/qmcfg-lint" --version)" = "qmcfg-lint $version" ] ||
    { echo "qmcfg-lint --version is not $version"; exit 1; }
  for want in qmcfg qmcfg-lint; do
    zcat "$root/usr/share/man/man1/$want.1.gz" | grep -q "^\.TH .* \"qmcfg $version\"" ||
      { echo "the manual page $want(1) is not of version $version"; exit 1; }
  done
  [ "$(grep -m 1 '^## ' NEWS.md)" = "## $version" ] ||
    { echo "the newest version in NEWS.md is not $version (debian/changelog)"; exit 1; }
  echo "packages: $deb ($(wc -l <<<"$deb_files") entries), $zip ($(wc -l <<<"$zip_files") entries)"
  # No errors and no warnings, even pedantic ones; the rest is shown.
  lintian --pedantic --display-info --fail-on error,warning --allow-root \
    "build/deb/one/qmcfg_$version.dsc" "build/deb/one/qmcfg_${version}_${arch}.changes"
  echo "packages: lintian --pedantic found no error and no warning"
  # Start-up of the program that the package ships, linked dynamically, and
  # of the static release build: the bench kit's check of a 100 KB document
  # against cat, shown (times on a shared machine move too much to fail on).
  for want in "$root/usr/bin/qmcfg" build/native/qmcfg; do
    python3 bench/run.py --binary "$want" --size 100K --runs 20 --work build/bench-startup 2>/dev/null |
      sed -n "s#^- \(met\|MISSED\): 100K: \(.*\)#packages: $want: \2: \1#p"
  done

  # A second build of the same tree, in other directories and without the
  # tests, must give the same bytes (Debian wants nocheck to change nothing
  # in the packages, too).
  deb_build build/deb/two nocheck
  for want in "qmcfg_$version.dsc" "qmcfg_$version.tar.xz" "qmcfg_${version}_${arch}.deb" \
    "qmcfg-dbgsym_${version}_${arch}.deb"; do
    cmp "build/deb/one/$want" "build/deb/two/$want"
  done
  rm -rf build/repro-windows
  build_program build/repro-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
  (cd build/repro-windows && cpack >/dev/null)
  cmp "$zip" "build/repro-windows/packages/${zip##*/}"
  echo "packages: two builds gave the same source package, .deb, debug symbols and .zip"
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
