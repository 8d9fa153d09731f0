#!/usr/bin/env bash
# Checks the bash completion of qmcfg: options after a dash, file names
# elsewhere, nothing where a device ID is expected, and only file names once
# the options have ended.
set -uo pipefail
source "$(dirname "$0")/../../packaging/bash-completion/qmcfg"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch config.xml config.json notes.txt
failed=0
passed=0
check() {  # words... :: expected replies (sorted, space-separated)
  local words=() want
  while [ "$1" != "::" ]; do words+=("$1"); shift; done
  shift
  want="$*"
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMPREPLY=()
  _qmcfg 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    echo "FAIL: ${words[*]}: got '$got', want '$want'"
    failed=$((failed + 1))
  fi
}
check qmcfg -print :: -print-config -print-devices -print-folders
check qmcfg -j :: -json
check qmcfg -validate "" ::
check qmcfg --validate AB ::
check qmcfg -validate ID con :: config.json config.xml
check qmcfg co :: config.json config.xml
check qmcfg config.xml -p ::
check qmcfg -- -v ::
echo "completion: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

