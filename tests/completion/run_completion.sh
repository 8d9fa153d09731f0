#!/usr/bin/env bash
# Checks the bash completions of qmcfg and qmcfg-lint as bash calls them:
# options after a dash (for qmcfg in the form typed, -name or --name),
# file names elsewhere, nothing where a device ID is expected, and only file
# names once the options have ended. For qmcfg-lint also the values of
# --format, and options among the file names. A value given inline comes as
# bash splits it at "=" (COMP_WORDBREAKS holds it by default): --format=js
# is the three words --format, = and js, -validate=ID the words -validate,
# = and ID.
set -uo pipefail
here=$(dirname "$0")
source "$here/../../packaging/bash-completion/qmcfg"
source "$here/../../packaging/bash-completion/qmcfg-lint"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch config.xml config.json notes.txt -- --verbose.xml
failed=0
passed=0
check() {  # words... :: expected replies (sorted, space-separated)
  local words=() want
  while [ "$1" != "::" ]; do words+=("$1"); shift; done
  shift
  want="$*"
  # The function that the completion file registered for the command.
  local spec func
  spec=$(complete -p "${words[0]}" 2>/dev/null)
  func=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$spec")
  if [ -z "$func" ]; then
    echo "FAIL: no completion function for ${words[0]}"
    failed=$((failed + 1))
    return
  fi
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMPREPLY=()
  "$func" 2>/dev/null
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
# The program takes --name as it takes -name: the form typed is completed.
check qmcfg --pr :: --print-config --print-devices --print-folders
check qmcfg --j :: --json
check qmcfg --v :: --validate --version
check qmcfg -- :: --help --json --print-config --print-devices --print-folders --validate --version
check qmcfg -json --print-c :: --print-config
check qmcfg --validate "" ::
check qmcfg --validate ID --j :: --json
# -validate=ID, as bash splits it, is one option with its value: options and
# files go on after it. No device ID is guessed after the "=".
check qmcfg -validate = ID -p :: -print-config -print-devices -print-folders
check qmcfg -validate = ID con :: config.json config.xml
check qmcfg --validate = ID --print-f :: --print-folders
check qmcfg -validate = ID -json = false -v :: -validate -version
check qmcfg -validate = ::
check qmcfg -validate = "" ::
check qmcfg -validate = AB ::
check qmcfg --validate = AB ::
check qmcfg -validate=AB ::
check qmcfg -validate=ID -p :: -print-config -print-devices -print-folders
# A boolean's inline value.
check qmcfg -json = :: false true
check qmcfg -json = f :: false
check qmcfg --print-config = t :: true
check qmcfg -json=f :: -json=false
check qmcfg -json = false con :: config.json config.xml
check qmcfg -json = false -print-d :: -print-devices
# The word after -validate is its value, as the program takes it, even "--".
check qmcfg -validate -- -p :: -print-config -print-devices -print-folders
# Options end at the file name, at a lone "-" and after "--", however the
# options before were written.
check qmcfg -validate = ID config.xml -p ::
check qmcfg --json config.json --p ::
check qmcfg - -p ::
check qmcfg -json -- --v :: --verbose.xml
check qmcfg -validate = ID -- co :: config.json config.xml

check qmcfg-lint --v :: --validate= --version
check qmcfg-lint -- :: --explain --format= --help --json --validate= --version
check qmcfg-lint --f :: --format=
check qmcfg-lint co :: config.json config.xml
# --format=<TAB>, --format=j<TAB>, --format <TAB>, and with "=" not a break.
check qmcfg-lint --format = :: json sarif text
check qmcfg-lint --format = "" :: json sarif text
check qmcfg-lint --format = j :: json
check qmcfg-lint --format "" :: json sarif text
check qmcfg-lint --format s :: sarif
check qmcfg-lint --format=s :: --format=sarif
check qmcfg-lint --format= :: --format=json --format=sarif --format=text
# No device ID is guessed, however it is given.
check qmcfg-lint --validate = ::
check qmcfg-lint --validate = AB ::
check qmcfg-lint --validate "" ::
check qmcfg-lint --validate=AB ::
# After an option's value, files and options again.
check qmcfg-lint --validate = ID con :: config.json config.xml
check qmcfg-lint --validate ID con :: config.json config.xml
check qmcfg-lint --format = json --j :: --json
check qmcfg-lint --format json con :: config.json config.xml
check qmcfg-lint --format=json --e :: --explain
check qmcfg-lint --validate = ID --format = t :: text
# The word after --validate is its value, as the program takes it, even "--".
check qmcfg-lint --validate -- --e :: --explain
check qmcfg-lint --validate = -- --e :: --explain
# Options also after a file name; after "--" only files, dashes or not.
check qmcfg-lint config.xml --j :: --json
check qmcfg-lint config.xml --format = sa :: sarif
check qmcfg-lint -- --v :: --verbose.xml
check qmcfg-lint --json -- --format = :: 
check qmcfg-lint --format = json -- con :: config.json config.xml
echo "completion: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
