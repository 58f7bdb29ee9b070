#!/usr/bin/env bash
# The man pages format without a warning, and tamarack-cli's page names every
# option and every exit code its --help names.
# Usage: check_man_pages.sh TAMARACK_CLI TAMARACK_CLI_PAGE OTHER_PAGE...
set -uo pipefail
export LC_ALL=C.UTF-8
cli=$1
cli_page=$2
source "$(dirname "$0")/help_options.sh"

failures=0
fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}

render() {
  groff -man -Tutf8 -P-cbou "$1" | sed 's/\xe2\x88\x92/-/g; s/\xe2\x80\x90/-/g'
}

for page in "${@:2}"; do
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

help=$("$cli" --help)
text=$(render "$cli_page")
options=$(options_named_in "$help")
[ -n "$options" ] || fail "--help names no options"
for option in $options; do
  grep -qwe "$option" <<<"$text" || fail "$cli_page does not name $option"
done

codes=$(sed -n '/^Exit codes:/,$ s/^ *\([0-9][0-9]*\)  .*/\1/p' <<<"$help")
[ -n "$codes" ] || fail "--help names no exit codes"
status=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$text")
for code in $codes; do
  grep -qE "^ +$code +[A-Z]" <<<"$status" || fail "$cli_page: EXIT STATUS lacks $code"
done

[ "$failures" -eq 0 ] || exit 1
