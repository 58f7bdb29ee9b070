# Sourced by the checks that compare tamarack-cli's --help with what is
# installed beside it.

# The options a text of --help names (-x, --word), one per line, sorted.
options_named_in() {
  grep -oE -- '(^|[[ (|])--?[A-Za-z][A-Za-z-]*' <<<"$1" | sed 's/^[[ (|]//' | sort -u
}
