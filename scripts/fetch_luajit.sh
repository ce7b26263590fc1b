#!/usr/bin/env bash
# Fetches the source of Debian's LuaJIT package into build-deps/luajit, where CMake builds the
# library's own copy of the runtime from it (static, position-independent, without FFI or trace
# compiler, its C runtime calls bound to the sandbox). Does nothing when the wanted version is
# already there.
#
# The source comes from wherever this machine's apt gets its packages: each `deb` entry of its
# sources (the list file and the *.list and *.sources files of the parts folder apt-config names)
# is repeated as a `deb-src` entry with the same archive, suites, components and options
# (scripts/apt_sources.sh), so a local mirror, a proxy or a signing key of the machine's own
# serves the fetch as well. The system's apt configuration is left alone: the source entries
# live in a private folder next to the result.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/apt_sources.sh"
# The version the library is built and tested with: Debian 12's package.
VERSION="${VELKOR_LUAJIT_VERSION:-2.1.0~beta3+git20220320+dfsg-4.1+deb12u1}"
DEST="$ROOT/build-deps/luajit"
STAMP="$DEST/.velkor-source-version"

if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$VERSION" ] && [ -f "$DEST/src/Makefile" ]; then
  exit 0
fi
command -v dpkg-source >/dev/null || { echo "fetch_luajit: dpkg-source (package dpkg-dev) is needed" >&2; exit 1; }

WORK="$ROOT/build-deps/luajit-fetch"
rm -rf "$WORK"
mkdir -p "$WORK/parts" "$WORK/lists/partial" "$WORK/cache/archives/partial" "$WORK/out"

eval "$(apt-config shell SOURCE_LIST Dir::Etc::SourceList/f SOURCE_PARTS Dir::Etc::SourceParts/d)"
SOURCE_LIST="${SOURCE_LIST:-/etc/apt/sources.list}"
SOURCE_PARTS="${SOURCE_PARTS:-/etc/apt/sources.list.d/}"
n=0
for file in "$SOURCE_LIST" "${SOURCE_PARTS%/}"/*.list "${SOURCE_PARTS%/}"/*.sources; do
  [ -f "$file" ] || continue
  n=$((n + 1))
  case "$file" in *.sources) kind=sources ;; *) kind=list ;; esac
  deb_src_entries "$file" >"$WORK/parts/$n.$kind"
done
if ! grep -qsE '^(deb-src|Types: deb-src)' "$WORK"/parts/*; then
  echo "fetch_luajit: apt has no deb entries in $SOURCE_LIST or $SOURCE_PARTS to take the source from" >&2
  exit 1
fi
OPTS=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$WORK/parts"
      -o "Dir::State::Lists=$WORK/lists" -o "Dir::Cache=$WORK/cache" -o APT::Sandbox::User=root)
echo "fetching the source of luajit $VERSION"
# An entry whose archive offers no sources, or cannot be reached, does not stop the fetch: the
# next command fails when no entry gave the wanted version.
apt-get "${OPTS[@]}" -qq update || echo "fetch_luajit: apt-get update reported the errors above" >&2
(cd "$WORK/out" && apt-get "${OPTS[@]}" -qq source "luajit=$VERSION" >/dev/null)

tree="$(find "$WORK/out" -mindepth 1 -maxdepth 1 -type d -name 'luajit-*' | head -n 1)"
[ -n "$tree" ] && [ -f "$tree/src/Makefile" ] || { echo "fetch_luajit: no source tree unpacked" >&2; exit 1; }
rm -rf "$DEST"
mv "$tree" "$DEST"
echo "$VERSION" >"$STAMP"
rm -rf "$WORK"
