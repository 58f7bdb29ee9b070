#!/usr/bin/env bash
# desktop-file-validate exits 0 on warnings and hints as well; here any of
# them fails.
# Usage: check_desktop_file.sh FILE...
output=$(desktop-file-validate "$@" 2>&1)
status=$?
[ -n "$output" ] && echo "$output" >&2
[ "$status" -eq 0 ] && [ -z "$output" ]
