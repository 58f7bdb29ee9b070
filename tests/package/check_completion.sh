#!/usr/bin/env bash
# What bash completes for tamarack-cli, line by line, in a folder of archives
# and other files; and for each command exactly the options its help names.
# Usage: check_completion.sh COMPLETION_FILE TAMARACK_CLI
set -uo pipefail
export LC_ALL=C
completion=$(realpath "$1")
cli=$(realpath "$2")

# Only asks readline to treat the words as file names; nothing to check here.
compopt() { :; }
# shellcheck source=/dev/null
source "$completion"
source "$(dirname "$0")/help_options.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p sub/deeper
touch a.zip B.ZIP c.zip.001 d.001 c.z01 notes.txt 'my archive.zip' sub/inner.zip sub/inner.txt -- -odd.zip

# Completes LINE as if Tab were pressed at its end; prints the candidates
# sorted, on one line.
complete_line() {
  local line=$1
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tamarack_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

failures=0
expect() {
  local line=$1 wanted=$2 got
  got=$(complete_line "$line")
  if [ "$got" != "$wanted" ]; then
    echo "'$line': completes to '$got', expected '$wanted'" >&2
    failures=$((failures + 1))
  fi
}

archives='-odd.zip B.ZIP a.zip c.zip.001 d.001 my archive.zip sub'
expect 'tamarack-cli '                  '--help --version l p t x'
expect 'tamarack-cli x'                 'x'
expect 'tamarack-cli x '                "$archives"
expect 'tamarack-cli t --repair '       "$archives"
expect 'tamarack-cli x -d out '         "$archives"
expect 'tamarack-cli x -P -secret- '    "$archives"
expect 'tamarack-cli x -J 2 a'          'a.zip'
expect 'tamarack-cli l my'              'my archive.zip'
expect 'tamarack-cli l sub/'            'sub/deeper sub/inner.zip'
expect 'tamarack-cli x -d '             'sub'
expect 'tamarack-cli x -P '             ''
expect 'tamarack-cli x --jobs '         ''
expect 'tamarack-cli x a.zip '          ''
expect 'tamarack-cli p a.zip docs/ '    ''
expect 'tamarack-cli x a.zip --n'       '--newer'
expect 'tamarack-cli x -- -'            '-odd.zip'
expect 'tamarack-cli x -- a.zip -'      ''
expect 'tamarack-cli q '                ''

# Each command's options: those its usage line and its description in
# --help name.
help=$("$cli" --help)
for command in l x t p; do
  text=$(grep "^  tamarack-cli $command " <<<"$help"
         awk -v c="$command" '/^$/ { inside = 0 } /^  [a-z]  / { inside = ($1 == c) } inside { print }' <<<"$help")
  wanted=$(options_named_in "$text" | paste -sd' ')
  if [ -z "$wanted" ]; then
    echo "--help names no options for '$command'" >&2
    failures=$((failures + 1))
  fi
  expect "tamarack-cli $command -" "$wanted"
done

[ "$failures" -eq 0 ] || { echo "$failures completion cases failed" >&2; exit 1; }
