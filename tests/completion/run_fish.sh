#!/usr/bin/env bash
# Checks the fish completions of qmcfg and qmcfg-lint (packaging/fish) as
# fish completes a typed line (complete -C):
#
# - each file parses (fish -n);
# - the options offered are exactly the options of the program's own usage
#   text, each with a description (qmcfg in both forms it takes, -name and
#   --name, and with -h and -help besides);
# - the values of --format, nothing where a device ID is expected,
#   documents of the form to be read ahead of the other files, no file whose
#   name begins with a dash while the program would take it for an option,
#   and no options where the program takes none.
#
# Usage: run_fish.sh QMCFG QMCFG_LINT (the built programs).
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 QMCFG QMCFG_LINT"; exit 2; }
qmcfg=$(realpath "$1")
lint=$(realpath "$2")
fdir=$(realpath "$(dirname "$0")/../../packaging/fish")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of its own, beside the files: fish writes its settings there.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME" "$work/files"
cd "$work/files" && touch config.xml config.json notes.txt -- --verbose.xml
failed=0
passed=0
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}

for f in qmcfg.fish qmcfg-lint.fish; do
  if fish -n "$fdir/$f"; then passed=$((passed + 1)); else fail "fish -n $f"; fi
done

# The lines that fish offers for a typed line: candidate, tab, description.
offers() {  # line
  fish --no-config -c 'source $argv[1]; source $argv[2]; complete -C $argv[3]' \
    "$fdir/qmcfg.fish" "$fdir/qmcfg-lint.fish" "$1"
}

# The candidates, in the order offered or sorted, against those wanted.
check_as() {  # order|sorted line :: wanted...
  local how=$1 line=$2
  shift 3
  local got want="$*"
  got=$(offers "$line" | cut -f1)
  [ "$how" = sorted ] && got=$(sort <<<"$got")
  got=$(tr '\n' ' ' <<<"$got" | sed 's/ $//')
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    fail "'$line': got '$got', want '$want'"
  fi
}
check() { check_as sorted "$@"; }
check_order() { check_as order "$@"; }

# Every option of the usage text is offered with a description, and no
# other: qmcfg lists its options on standard error as "  -name" (or
# "  -name valuename"), qmcfg-lint on standard output as "  --name" (or
# "  --name=VALUE").
check_options() {  # line, wanted options...
  local line=$1
  shift
  local got want
  got=$(offers "$line")
  if grep -qv $'^[^\t]*\t.' <<<"$got"; then
    fail "'$line': offered without a description: $(grep -v $'\t.' <<<"$got" | tr '\n' ' ')"
    return
  fi
  got=$(cut -f1 <<<"$got" | sort | tr '\n' ' ' | sed 's/ $//')
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    fail "'$line': got '$got', the usage text '$want'"
  fi
}
mapfile -t names < <("$qmcfg" -help 2>&1 >/dev/null | sed -n 's/^  -\([a-z-]*\).*/\1/p')
[ "${#names[@]}" -ge 6 ] || fail "qmcfg -help lists only: ${names[*]}"
check_options "qmcfg -" "${names[@]/#/-}" "${names[@]/#/--}" -h -help --help
check_options "qmcfg --" "${names[@]/#/--}" --help
mapfile -t names < <("$lint" --help | sed -n 's/^  --\([a-z-]*\).*/\1/p')
[ "${#names[@]}" -ge 6 ] || fail "qmcfg-lint --help lists only: ${names[*]}"
check_options "qmcfg-lint --" "${names[@]/#/--}"

check "qmcfg -pr" :: -print-config -print-devices -print-folders
check "qmcfg --pr" :: --print-config --print-devices --print-folders
check "qmcfg --v" :: --validate --version
check "qmcfg -validate " ::
check "qmcfg --validate " ::
check "qmcfg -validate=" ::
check "qmcfg -validate ID -j" :: -json
check "qmcfg -validate=ID --print-c" :: --print-config
# Documents of the form to be read first, then the other files; none whose
# name begins with a dash while options may still come.
check_order "qmcfg co" :: config.xml config.json
check_order "qmcfg -json co" :: config.json config.xml
check_order "qmcfg --json co" :: config.json config.xml
check_order "qmcfg -json=false co" :: config.xml config.json
check_order "qmcfg -validate ID co" :: config.xml config.json
check_order "qmcfg " :: config.xml config.json notes.txt
check "qmcfg no" :: notes.txt
# Options stand before the file name, and not after "-" or "--".
check "qmcfg config.xml -p" ::
check "qmcfg - -p" ::
check "qmcfg -- --v" :: --verbose.xml
check "qmcfg -json -- -" :: --verbose.xml

check "qmcfg-lint --f" :: --format
check "qmcfg-lint --v" :: --validate --version
check "qmcfg-lint --format=" :: --format=json --format=sarif --format=text
check "qmcfg-lint --format " :: json sarif text
check "qmcfg-lint --format=s" :: --format=sarif
check "qmcfg-lint --format j" :: json
check "qmcfg-lint --validate " ::
check "qmcfg-lint --validate=" ::
check "qmcfg-lint --validate ID --e" :: --explain
check "qmcfg-lint --validate ID --format=t" :: --format=text
check_order "qmcfg-lint co" :: config.xml config.json
check_order "qmcfg-lint --json co" :: config.json config.xml
check_order "qmcfg-lint --format json co" :: config.xml config.json
check_order "qmcfg-lint " :: config.xml config.json notes.txt
# Options among the file names, until "--".
check "qmcfg-lint config.xml --j" :: --json
check "qmcfg-lint config.xml --format=s" :: --format=sarif
check "qmcfg-lint -- --v" :: --verbose.xml
check "qmcfg-lint config.xml -- --" :: --verbose.xml
echo "fish completion: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
