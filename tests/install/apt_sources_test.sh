#!/usr/bin/env bash
# apt_sources_test.sh: the deb-src entries the LuaJIT fetch derives from apt's own sources
# (scripts/apt_sources.sh). Each file of apt_sources/ (one-line and deb822, with options, inline
# keys, comments, disabled and source-only entries) must give exactly its .expected text, and apt
# itself must read the results as the source indexes of the deb entries and of no others: a
# syntax apt refuses fails here, not in a fetch on someone else's machine.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/apt_sources.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/parts" "$work/lists"

failed=0
for input in "$here"/apt_sources/*.list "$here"/apt_sources/*.sources; do
  name="$(basename "$input")"
  deb_src_entries "$input" >"$work/parts/$name"
  diff -u "$input.expected" "$work/parts/$name" || { echo "FAILED: $name"; failed=1; }
done

apt-get -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/parts" \
        -o "Dir::State::Lists=$work/lists" indextargets --no-release-info \
        --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT) $(IDENTIFIER)' \
  | sed 's/ \$(COMPONENT)//' | sort >"$work/targets"
diff -u "$here/apt_sources/targets.expected" "$work/targets" || { echo "FAILED: apt reads other source indexes"; failed=1; }
[ "$failed" = 0 ] || exit 1
echo "apt sources test passed"
