#!/usr/bin/env zsh -f
# Checks the zsh completions of qmcfg and qmcfg-lint (packaging/zsh):
#
# - each file parses (zsh -n);
# - the option entries given to _arguments are exactly the options
#   of the program's own usage text, each with a description, and with a
#   value where the program wants one (qmcfg in both forms it takes, -name
#   and --name, and with -h and -help besides);
# - as zsh completes a typed line, after compinit in an interactive shell
#   driven through a pseudo-terminal (zpty): options, the values of
#   --format, nothing where a device ID is expected, documents of the form
#   to be read (other files when none matches), and no options where the
#   program takes none.
#
# Usage: run_zsh.zsh QMCFG QMCFG_LINT (the built programs).
emulate -R zsh
setopt extended_glob no_unset pipe_fail
zmodload zsh/zpty || { print "zsh/zpty is not available"; exit 1 }

(( $# == 2 )) || { print "usage: $0 QMCFG QMCFG_LINT"; exit 2 }
qmcfg=${1:A} lint=${2:A}
fdir=${0:A:h:h:h}/packaging/zsh
work=$(mktemp -d)
trap 'zpty -d comp 2>/dev/null; rm -rf -- $work' EXIT
integer passed=0 failed=0

fail() { print -r -- "FAIL: $*"; (( failed++ )) }

# 1. Each file parses.
for f in $fdir/_qmcfg $fdir/_qmcfg-lint; do
  if zsh -n $f; then (( passed++ )); else fail "zsh -n ${f:t}"; fi
done

# 2. The entries against the usage texts. The function runs with
# _arguments replaced by one that prints its arguments, one a line.
entries_of() {  # command
  zsh -f -c '
    fpath=($1 $fpath)
    autoload -Uz _$2
    _arguments() { print -rl -- "$@" }
    words=($2 "") CURRENT=2
    _$2' zsh $fdir $1
}
# "name value? description" for every option entry: the name up to
# [, = or :, "=" when it takes a value, then the text in brackets.
options_of_entries() {  # entries...
  local s name rest
  for s in "$@"; do
    [[ $s == -[SAC] || $s == '-*' ]] && continue
    s=${s#\(*\)}
    [[ $s == -* ]] || continue
    name=${s%%[\[=:+]*}
    rest=${s#$name}
    if [[ $rest == '='* ]]; then print -r -- "$name = ${${rest#=}[2,-1]%%\]*}"
    else print -r -- "$name - ${${rest[2,-1]}%%\]*}"; fi
  done
}
check_entries() {  # command, wanted "name value" lines (sorted)
  local cmd=$1; shift
  local -a entries got have
  entries=("${(@f)$(entries_of $cmd)}")
  got=("${(@f)$(options_of_entries $entries)}")
  local line
  for line in $got; do
    if [[ -z ${line#* ? } ]]; then fail "$cmd: ${line%% *} has no description"; return; fi
  done
  for line in $got; do have+=("${line[(w)1]} ${line[(w)2]}"); done
  have=(${(o)have})
  if [[ ${(j:|:)have} == ${(j:|:)${(o)@}} ]]; then
    (( passed++ ))
  else
    fail "$cmd: the entries give '${(j:, :)have}', the usage text '${(j:, :)${(o)@}}'"
  fi
}

# qmcfg lists its options on standard error, as "  -name" or
# "  -name valuename"; it takes each as -name and --name, and -h, -help and
# --help ask for the usage text.
local -a wanted
local line name
for line in "${(@f)$($qmcfg -help 2>&1 >/dev/null)}"; do
  [[ $line == (#b)'  -'([a-z-]##)(' '[^ ]##|) ]] || continue
  name=$match[1]
  if [[ -n $match[2] ]]; then wanted+=("-$name =" "--$name ="); else wanted+=("-$name -" "--$name -"); fi
done
(( ${#wanted} >= 12 )) || fail "qmcfg -help lists only: ${(j:, :)wanted}"
wanted+=("-h -" "-help -" "--help -")
check_entries qmcfg $wanted

# qmcfg-lint lists its options on standard output, as "  --name" or
# "  --name=VALUE".
wanted=()
for line in "${(@f)$($lint --help)}"; do
  [[ $line == (#b)'  --'([a-z-]##)(=[A-Z]##|)' '* ]] || continue
  if [[ -n $match[2] ]]; then wanted+=("--$match[1] ="); else wanted+=("--$match[1] -"); fi
done
(( ${#wanted} >= 6 )) || fail "qmcfg-lint --help lists only: ${(j:, :)wanted}"
check_entries qmcfg-lint $wanted

# 3. Completion as zsh does it. In the shell on the pseudo-terminal, compadd
# is wrapped: every candidate that completion adds is also written to a
# file, with the text that a listing would show for it (where the caller
# gives one) after a "|", and then added as usual, so that _files sees its globbed files
# and falls back to every file only when none matches.
cd $work && touch config.xml config.json notes.txt -- --verbose.xml
hits=$work/hits
zpty -b comp env HOME=$work TERM=dumb zsh -f -i
zpty -w comp "PS1='> '; fpath=($fdir \$fpath); autoload -U compinit; compinit -u -D"
zpty -w comp 'compadd() {
  if (( ${argv[(I)-[OAD]*]} )); then builtin compadd "$@"; return; fi
  local -a new shown; local -i d=${argv[(i)-d]}
  builtin compadd -O new "$@"
  (( d < $# )) && shown=("${(@P)argv[d+1]}")
  local i; for (( i = 1; i <= $#new; i++ )); do
    print -r -- "$new[i]|${shown[i]:-}" >>'$hits'
  done
  builtin compadd "$@"
}'
# Tab completes, then marks the end of what it added, so that the next keys
# are sent only once completion is done (keys typed ahead can cut it short).
zpty -w comp '_complete_and_mark() { zle complete-word; print -r -- "<end>" >>'$hits'; }'
zpty -w comp 'zle -N _complete_and_mark; bindkey "^I" _complete_and_mark'
zpty -w comp 'print ${:-RE}ADY'
zpty -r comp line '*READY*' || { print "the shell on the pseudo-terminal did not start"; exit 1 }

# Types the words and a tab, then clears the line; the candidates offered,
# sorted, against those wanted. With a trailing "--described", every
# candidate must come with a description.
check() {  # words... :: wanted candidates... [--described]
  local -a typed want got
  local described=0
  while [[ $1 != :: ]]; do typed+=("$1"); shift; done
  shift
  if [[ ${@[-1]:-} == --described ]]; then described=1; want=("${@[1,-2]}"); else want=("$@"); fi
  : >$hits
  zpty -w -n comp "${(j: :)typed}"$'\t'
  integer waited=0
  until [[ -s $hits && $(<$hits) == *'<end>' ]]; do
    (( waited++ < 1000 )) || { fail "${typed[*]}: completion did not end"; return }
    sleep 0.01
  done
  zpty -w -n comp $'\C-u'
  zpty -w comp 'print ${:-DO}NE'
  zpty -r comp line '*DONE*' || { fail "${typed[*]}: no answer"; return }
  local -a lines=("${(@f)$(<$hits)}")
  lines=(${${lines:#}:#<end>})
  got=(${(ou)${lines%%|*}})
  if [[ ${(j: :)got} != ${(j: :)${(o)want}} ]]; then
    fail "${typed[*]}: got '${(j: :)got}', want '${(j: :)${(o)want}}'"
    return
  fi
  if (( described )); then
    local l
    for l in $lines; do
      [[ ${l#*|} == *' -- '[a-zA-Z]* ]] || { fail "${typed[*]}: no description for ${l%%|*}"; return }
    done
  fi
  (( passed++ ))
}

check qmcfg -pr :: -print-config -print-devices -print-folders --described
check qmcfg --pr :: --print-config --print-devices --print-folders --described
check qmcfg --j :: --json --described
check qmcfg -v :: -validate -version --described
check qmcfg --v :: --validate --version --described
check qmcfg -validate "" ::
check qmcfg -validate= ::
check qmcfg --validate=AB ::
check qmcfg -validate ID -j :: -json
check qmcfg -validate=ID --print-c :: --print-config
check qmcfg -print-config -print-c ::
# Documents of the form to be read; every file when none matches.
check qmcfg co :: config.xml
check qmcfg -validate=ID co :: config.xml
check qmcfg -json co :: config.json
check qmcfg --json co :: config.json
check qmcfg -json=false co :: config.xml
check qmcfg no :: notes.txt
# Options stand before the file name, and not after "--".
check qmcfg config.xml -p ::
check qmcfg -- --v :: --verbose.xml
check qmcfg -json -- --v :: --verbose.xml
check qmcfg -version -p ::

check qmcfg-lint --f :: --format --described
check qmcfg-lint --v :: --validate --version --described
check qmcfg-lint --e :: --explain --described
check qmcfg-lint --format= :: json sarif text --described
check qmcfg-lint --format "" :: json sarif text
check qmcfg-lint --format=s :: sarif
check qmcfg-lint --validate= ::
check qmcfg-lint --validate "" ::
check qmcfg-lint --validate=ID --e :: --explain
check qmcfg-lint --validate ID --format=j :: json
check qmcfg-lint co :: config.xml
check qmcfg-lint --json co :: config.json
check qmcfg-lint no :: notes.txt
# Options among the file names, until "--".
check qmcfg-lint config.xml --j :: --json
check qmcfg-lint config.xml --format=t :: text
check qmcfg-lint -- --v :: --verbose.xml
check qmcfg-lint config.xml -- --v :: --verbose.xml
check qmcfg-lint --help --v ::

print "zsh completion: $passed passed, $failed failed"
(( failed == 0 ))
