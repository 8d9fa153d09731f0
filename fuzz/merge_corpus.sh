#!/usr/bin/env bash
# Refreshes the kept corpora in fuzz/corpus/<target>: runs each target for a
# while from what is kept, then minimises with libFuzzer's -merge=1.
#
#   fuzz/merge_corpus.sh [SECONDS [TARGET...]]
#
# SECONDS is the fuzzing time per target (default 300); without TARGETs all
# five run, one after the other, each in a single process. The fuzzers are
# built as tools/test.sh builds them, in $QMCFG_FUZZ_BUILD (default
# build/fuzz); set QMCFG_FUZZ_NO_BUILD=1 to use what is built there as it is.
# Scratch files go to $QMCFG_FUZZ_BUILD/merge.
#
# Each run starts from the kept corpus, the inputs of past findings
# (fuzz/regressions/<target>) and the seeds of collect_seeds.py; the new
# fuzz/corpus/<target> is a small set of those inputs and of the run's new
# ones that reaches every edge they reach and the regressions do not. The
# merge counts edges only (-use_counters=0), not how often each runs, which
# keeps the corpus a few times smaller; the engine finds the counts again
# quickly from there. The files are named by the SHA-1 of their content.
#
# A finding stops the script with the input saved in
# $QMCFG_FUZZ_BUILD/merge/findings: fix the fault, copy the input to
# fuzz/regressions/<target>/ (named by its SHA-1) and run the script again.
# Review and commit the changes under fuzz/corpus.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."

seconds=${1:-300}
if [ $# -gt 0 ]; then shift; fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(fuzz_xml_reader fuzz_json_reader fuzz_texts fuzz_url fuzz_run fuzz_lint)
build=${QMCFG_FUZZ_BUILD:-build/fuzz}
work=$build/merge

if [ -z "${QMCFG_FUZZ_NO_BUILD:-}" ]; then
  CC=clang-19 CXX=clang++-19 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQMCFG_FUZZ=ON -DQMCFG_TESTS=OFF -DQMCFG_WERROR=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target fuzzers
fi

rm -rf "$work"
mkdir -p "$work/findings"
python3 fuzz/collect_seeds.py "$work/seeds" >/dev/null
limits=(-timeout=10 -rss_limit_mb=2048)
for target in "${targets[@]}"; do
  bin=$build/fuzz/$target
  kept=fuzz/corpus/$target
  regressions=fuzz/regressions/$target
  mkdir -p "$kept" "$work/run/$target" "$work/new/$target"
  inputs=("$kept")
  if [ -d "$regressions" ]; then inputs+=("$regressions"); fi
  echo "== $target: fuzzing for $seconds s"
  "$bin" -max_total_time="$seconds" "${limits[@]}" -print_final_stats=0 \
    -artifact_prefix="$work/findings/$target-" "$work/run/$target" "${inputs[@]}" \
    "$work/seeds/$target" 2>"$work/$target.log" ||
    { tail -n 40 "$work/$target.log"; echo "$target: finding in $work/findings"; exit 1; }
  grep -E '^Done [0-9]+ runs' "$work/$target.log" || true

  # The merge keeps what adds coverage to the inputs already in its output
  # directory: start it with the regressions, which are kept anyway, and
  # take them out again afterwards.
  for f in "$regressions"/*; do
    cp "$f" "$work/new/$target"/
  done
  "$bin" -merge=1 -use_counters=0 "${limits[@]}" "$work/new/$target" "$kept" \
    "$work/run/$target" "$work/seeds/$target" 2>"$work/$target.merge.log" ||
    { tail -n 20 "$work/$target.merge.log"; echo "$target: merge failed"; exit 1; }
  for f in "$regressions"/*; do
    rm -f "$work/new/$target/$(basename "$f")"
  done
  rm -rf "$kept"
  mkdir -p "$kept"
  cp -r "$work/new/$target"/. "$kept"/
  echo "$target: $(find "$kept" -type f | wc -l) inputs of $(cat "$kept"/* | wc -c) bytes kept"
done
