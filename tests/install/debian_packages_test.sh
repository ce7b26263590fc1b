#!/usr/bin/env bash
# debian_packages_test.sh RELEASE_BUILD_DIR VERSION CMAKE CPACK LUAJIT_SOURCE [COMPILER_LAUNCHER]
#
# The Debian packages as a distribution gets them: a Release build for /usr of the library and
# the programs only (kept in RELEASE_BUILD_DIR, so the next run builds only what changed), then
# `cpack -G DEB`. The three packages must have their names, fields and files, each file in one
# package only, no maintainer scripts, and no error or warning from lintian; unpacked into a
# temporary root with dpkg -x, the host runs the demo and the consumer builds and runs against
# the unpacked development files.
set -euo pipefail

release="$1" version="$2" cmake="$3" cpack="$4" luajit="$5" launcher="${6:-}"
TEST_NAME="Debian packages test"
source "$(dirname "${BASH_SOURCE[0]}")/install_checks.sh"

for tool in dpkg-deb dpkg-architecture dpkg-shlibdeps lintian pkg-config; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (packages dpkg-dev, lintian, pkg-config)"
done
arch="$(dpkg --print-architecture)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)"
libdir="usr/lib/$multiarch"
major="${version%%.*}"
runtime="libvelkor$major"

step "Release build for /usr, without the tests"
# Without the tests, GoogleTest and Google Benchmark are not looked for: finding them is refused.
options=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
if [ -n "$launcher" ]; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
fi
"$cmake" -S "$source_root" -B "$release" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
         -DBUILD_TESTING=OFF -DVELKOR_SANITIZE= -DVELKOR_LUAJIT_SOURCE="$luajit" "${options[@]}" \
         >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the Release build does not configure"; }
"$cmake" --build "$release" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" >>"$work/build.log" 2>&1 \
  || { tail -n 50 "$work/build.log"; fail "the Release build failed"; }
if compgen -G "$release/tests/*" >/dev/null || compgen -G "$release/bench/*" >/dev/null; then
  fail "BUILD_TESTING=OFF still built tests or benchmarks"
fi

step "cpack -G DEB"
"$cpack" -G DEB --config "$release/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack failed"; }
made="$(cd "$work/debs" && ls -- *.deb | sort | tr '\n' ' ')"
[ "$made" = "libvelkor-dev_${version}_$arch.deb ${runtime}_${version}_$arch.deb velkor_${version}_$arch.deb " ] \
  || fail "cpack made: $made"
deb() { echo "$work/debs/$1_${version}_$arch.deb"; }

step "fields"
# field PACKAGE NAME EXPECTED
field() {
  local got
  got="$(dpkg-deb -f "$(deb "$1")" "$2")"
  [ "$got" = "$3" ] || fail "$1: $2 is '$got', expected '$3'"
}
for p in "$runtime" libvelkor-dev velkor; do
  field "$p" Package "$p"
  field "$p" Version "$version"
  field "$p" Architecture "$arch"
  field "$p" Priority optional
  field "$p" Source velkor
  [ -n "$(dpkg-deb -f "$(deb "$p")" Maintainer)" ] || fail "$p has no Maintainer"
  [ "$(dpkg-deb -f "$(deb "$p")" Description | wc -l)" -ge 3 ] || fail "$p has no long description"
  [ -z "$(dpkg-deb -f "$(deb "$p")" Homepage)" ] || fail "$p names a homepage"
done
field "$runtime" Section libs
field libvelkor-dev Section libdevel
field velkor Section science
field libvelkor-dev Depends "$runtime (= $version)"

# The library needs only the C and C++ runtimes: LuaJIT and LuaSocket are linked in.
library_depends="$(dpkg-deb -f "$(deb "$runtime")" Depends)"
[ "$(sed 's/ ([^)]*)//g' <<<"$library_depends")" = "libc6, libgcc-s1, libstdc++6" ] \
  || fail "$runtime depends on: $library_depends"
# velkor-host opens the library with the dynamic loader; the rest is what the programs link.
program_depends="$(dpkg-deb -f "$(deb velkor)" Depends)"
for needed in "$runtime (= $version)" libc6 libstdc++6 libgcc-s1 libcairo2 libfontconfig1 libtinyobjloader libxxhash0; do
  grep -qF "$needed" <<<"$program_depends" || fail "velkor's Depends lacks $needed: $program_depends"
done
grep -qiE 'luajit|lua-socket|lua5|libvelkor-dev' <<<"$program_depends$library_depends" \
  && fail "a package depends on the Lua runtime or the development files"

step "control files"
for p in "$runtime" libvelkor-dev velkor; do
  mkdir "$work/control-$p"
  dpkg-deb --control "$(deb "$p")" "$work/control-$p"
  for script in preinst postinst prerm postrm; do
    [ ! -e "$work/control-$p/$script" ] || fail "$p has a $script: $(cat "$work/control-$p/$script")"
  done
done
# ldconfig runs through dpkg's trigger; the shlibs file lets other packages depend on the library.
[ "$(cat "$work/control-$runtime/triggers")" = "activate-noawait ldconfig" ] || fail "$runtime's triggers file is wrong"
[ "$(cat "$work/control-$runtime/shlibs")" = "libvelkor $major $runtime (>= $version)" ] \
  || fail "$runtime's shlibs file is: $(cat "$work/control-$runtime/shlibs")"
for p in libvelkor-dev velkor; do
  [ ! -e "$work/control-$p/triggers" ] && [ ! -e "$work/control-$p/shlibs" ] || fail "$p has a triggers or shlibs file"
done

step "contents"
# Files and links only, as /path (directories are implied).
contents() { dpkg-deb -c "$(deb "$1")" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort; }
expect_exactly() {
  diff <(printf '%s\n' "${@:2}" | sort) <(contents "$1") >"$work/diff" || { cat "$work/diff"; fail "$1 holds other files than these"; }
}
expect_exactly "$runtime" "/$libdir/libvelkor.so.$major" "/$libdir/libvelkor.so.$version" \
  "/usr/share/doc/$runtime/copyright" "/usr/share/doc/$runtime/changelog.gz"
expect_exactly libvelkor-dev /usr/include/velkor/host.h /usr/include/velkor/types.h /usr/include/velkor/velkor.h \
  "/$libdir/libvelkor.so" "/$libdir/pkgconfig/velkor.pc" "/$libdir/cmake/Velkor/VelkorConfig.cmake" \
  "/$libdir/cmake/Velkor/VelkorConfigVersion.cmake" "/$libdir/cmake/Velkor/VelkorTargets.cmake" \
  "/$libdir/cmake/Velkor/VelkorTargets-release.cmake" \
  /usr/share/doc/libvelkor-dev/copyright /usr/share/doc/libvelkor-dev/changelog.gz
contents velkor >"$work/velkor.files"
for f in /usr/bin/velkor-host /usr/bin/Velkor.ui /usr/bin/Rovanta /usr/share/man/man1/velkor-host.1.gz \
         /usr/share/man/man1/Velkor.ui.1.gz /usr/share/man/man1/Rovanta.1.gz /usr/share/doc/velkor/copyright \
         /usr/share/doc/velkor/changelog.gz /usr/share/doc/velkor/README.md /usr/share/doc/velkor/docs/host.md \
         /usr/share/velkor/examples/demo/args /usr/share/velkor/examples/demo/vehicles/cart/init.lua; do
  grep -qxF "$f" "$work/velkor.files" || fail "velkor lacks $f"
done
grep -vE '^/usr/bin/(velkor-host|Velkor\.ui|Rovanta)$|^/usr/share/man/man1/[^/]+\.1\.gz$|^/usr/share/doc/velkor/|^/usr/share/velkor/examples/' \
  "$work/velkor.files" && fail "velkor holds the files above, outside its folders"
[ "$(grep -c '^/usr/share/man/man1/' "$work/velkor.files")" = 3 ] || fail "velkor has other manual pages than the three"

step "lintian"
lintian --fail-on error,warning "$(deb "$runtime")" "$(deb libvelkor-dev)" "$(deb velkor)" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log"; fail "lintian failed"; }
if grep -E '^[EW]: ' "$work/lintian.log"; then
  fail "lintian reports the errors and warnings above"
fi

step "unpacked with dpkg -x"
root="$work/root"
for p in "$runtime" libvelkor-dev velkor; do
  dpkg -x "$(deb "$p")" "$root"
done
host_demo "$root/usr" "$root/$libdir" "$work"
# pkg-config finds only the unpacked velkor.pc, and reads its /usr below the root.
export PKG_CONFIG_LIBDIR="$root/$libdir/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$root"
unset PKG_CONFIG_PATH
consumer_rounds "$root/usr" "$root/$libdir" "$work"
echo "Debian packages test passed"
