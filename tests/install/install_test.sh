#!/usr/bin/env bash
# install_test.sh BUILD_DIR VERSION LIBDIR CMAKE CPACK INSTALL_PREFIX
#
# What a developer outside this tree gets: installs the build into a temporary prefix and moves
# the prefix elsewhere (so anything that remembered a path breaks), builds a consumer against it
# with find_package(Velkor) and with pkg-config and runs it, and runs the installed host on the
# installed demo. The Debian packages come from a build for /usr (debian_packages_test.sh); cpack
# refuses to make them from this one unless it is such a build.
set -euo pipefail

build="$1" version="$2" libdir="$3" cmake="$4" cpack="$5" install_prefix="$6"
TEST_NAME="install test"
source "$(dirname "${BASH_SOURCE[0]}")/install_checks.sh"

step "install into a prefix, then move the prefix"
"$cmake" --install "$build" --prefix "$work/staged" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
mv "$work/staged" "$work/prefix"
prefix="$work/prefix"
lib="$prefix/$libdir"
major="${version%%.*}"

for f in bin/velkor-host bin/Velkor.ui bin/Rovanta \
         include/velkor/velkor.h include/velkor/host.h include/velkor/types.h \
         "$libdir/libvelkor.so.$version" "$libdir/libvelkor.so.$major" "$libdir/libvelkor.so" \
         "$libdir/cmake/Velkor/VelkorConfig.cmake" "$libdir/cmake/Velkor/VelkorConfigVersion.cmake" \
         "$libdir/pkgconfig/velkor.pc" share/doc/velkor/README.md share/doc/velkor/docs/scripting.md \
         share/doc/velkor/copyright share/doc/velkor/changelog.gz share/man/man1/velkor-host.1.gz \
         share/man/man1/Velkor.ui.1.gz share/man/man1/Rovanta.1.gz \
         share/velkor/examples/demo/args share/velkor/examples/demo/vehicles/cart/init.lua; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
# The libraries' own doc folders belong to their Debian packages only.
[ ! -e "$prefix/share/doc/libvelkor$major" ] && [ ! -e "$prefix/share/doc/libvelkor-dev" ] \
  || fail "a plain install holds the Debian packages' doc folders"
# Tests and benchmarks stay in the build.
programs="$(find "$prefix/bin" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ')"
[ "$programs" = "Rovanta Velkor.ui velkor-host " ] || fail "bin/ holds: $programs"

soname="$(objdump -p "$lib/libvelkor.so.$version" | awk '$1 == "SONAME" { print $2 }')"
[ "$soname" = "libvelkor.so.$major" ] || fail "SONAME is '$soname'"
runpath="$(objdump -p "$prefix/bin/velkor-host" | awk '$1 == "RUNPATH" || $1 == "RPATH" { print $2 }')"
# shellcheck disable=SC2016
[ "$runpath" = '$ORIGIN/../'"$libdir" ] || fail "velkor-host's run path is '$runpath'"
for program in Velkor.ui Rovanta; do
  # Read whole first: a failing objdump must fail the test, not pass the check.
  headers="$(objdump -p "$prefix/bin/$program")"
  if grep -qE 'RPATH|RUNPATH' <<<"$headers"; then fail "$program carries a run path"; fi
done
# Nothing installed for consumers may name where it was built or first installed.
if grep -rlF -e "$work/staged" -e "$build" -e "$source_root" "$lib/cmake" "$lib/pkgconfig"; then
  fail "the files above name the build or the first prefix"
fi

step "version file"
"$cmake" -DVERSION_FILE="$lib/cmake/Velkor/VelkorConfigVersion.cmake" -DVERSION="$version" \
         -P "$here/package_versions.cmake"

export PKG_CONFIG_PATH="$lib/pkgconfig"
consumer_rounds "$prefix" "$lib" "$work"
host_demo "$prefix" "$lib" "$work"

if [ "$install_prefix" != /usr ]; then
  step "no Debian packages from a build for $install_prefix"
  if "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
    fail "cpack made Debian packages from a build for $install_prefix: $(ls "$work/package")"
  fi
  grep -q -- "-DCMAKE_INSTALL_PREFIX=/usr" "$work/cpack.log" || { cat "$work/cpack.log"; fail "cpack failed without saying why"; }
  ! compgen -G "$work/package/*.deb" >/dev/null || fail "cpack left packages behind"
fi
echo "install test passed"
