#!/usr/bin/env bash
# Checks a built package: its name, version and architecture match its file
# name, it holds every file an installation needs, and it depends on the
# package of every library its programs link against.
# Usage: check_deb.sh build/package/tamarack_VERSION_ARCH.deb
set -euo pipefail
deb=$1

failures=0
fail() {
  echo "check_deb: $*" >&2
  failures=$((failures + 1))
}

name=$(basename "$deb" .deb)
IFS=_ read -r package version arch <<<"$name"
for field in Package:$package Version:$version Architecture:$arch; do
  actual=$(dpkg-deb -f "$deb" "${field%%:*}")
  [ "$actual" = "${field#*:}" ] || fail "${field%%:*} is '$actual', the file name says '${field#*:}'"
done

expected_files=(
  usr/bin/tamarack
  usr/bin/tamarack-cli
  usr/share/tamarack/tamarack.html
  usr/share/applications/tamarack.desktop
  usr/share/kio/servicemenus/tamarack-extract.desktop
  usr/share/metainfo/example.fernwood.tamarack.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/tamarack.svg
  usr/share/icons/hicolor/256x256/apps/tamarack.png
  usr/share/man/man1/tamarack.1.gz
  usr/share/man/man1/tamarack-cli.1.gz
  usr/share/bash-completion/completions/tamarack-cli
)
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||')
for file in "${expected_files[@]}"; do
  grep -qxF "$file" <<<"$contents" || fail "missing $file"
done

# What the dependencies must cover, found independently of how the package
# computed them: the libraries the programs need, and the packages they
# come from on this machine.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g')
for program in "$unpacked"/usr/bin/*; do
  # Linked libraries, and those a program loads when it needs them (named
  # in it as a whole string for the loader).
  for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; \
                   strings -a "$program" | grep -xE 'lib[a-z0-9_+-]+\.so\.[0-9]+' || true); do
    # The whole list is read: leaving early would end ldconfig with SIGPIPE,
    # which pipefail makes a failure of the script.
    path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && path == "" { path = $NF } END { print path }')
    if [ -z "$path" ]; then
      fail "$(basename "$program") needs $library, which this machine does not have"
      continue
    fi
    # The package database may know the library under /usr or without it.
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null ||
            dpkg -S "${path#/usr}" 2>/dev/null || true)
    owner=${owner%%:*}
    if [ -z "$owner" ]; then
      fail "no package owns $path ($library)"
    elif ! grep -qxF "$owner" <<<"$depends"; then
      fail "$(basename "$program") needs $library from $owner, which Depends lacks"
    fi
  done
done

if [ "$failures" -ne 0 ]; then
  echo "check_deb: $deb: $failures problems" >&2
  exit 1
fi
echo "check_deb: $deb: files and dependencies complete"
