#!/usr/bin/env bash
# minimal_host_test.sh BUILD_DIR CMAKE SOURCE_ROOT
#
# What docs/embedding.md promises: the minimal host in examples/embedding builds with
# find_package(Velkor) against an installed library and runs an example folder with the same
# results as velkor-host.
set -euo pipefail

build="$1" cmake="$2" source_root="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "minimal host test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
"$cmake" -S "$source_root/examples/embedding" -B "$work/host" -DCMAKE_PREFIX_PATH="$work/prefix" \
  >"$work/host.log" 2>&1 || { cat "$work/host.log"; fail "the minimal host does not configure"; }
"$cmake" --build "$work/host" >>"$work/host.log" 2>&1 || { cat "$work/host.log"; fail "the minimal host does not build"; }
grep -q 'warning' "$work/host.log" && { cat "$work/host.log"; fail "the minimal host builds with warnings"; }

# It runs on the installed library, found through the run path the package gave it.
loaded="$(env -u LD_LIBRARY_PATH ldd "$work/host/minimal_host" | awk '$1 ~ /^libvelkor\.so/ { print $3 }')"
[ -n "$loaded" ] && [ "$(cd "$(dirname "$loaded")" && pwd -P)" != "$(cd "$build/src" && pwd -P)" ] \
  && case "$(cd "$(dirname "$loaded")" && pwd -P)" in "$(cd "$work/prefix" && pwd -P)"/*) true ;; *) false ;; esac \
  || fail "the minimal host does not load the installed library: '$loaded'"

run() { (cd "$work" && env -u LD_LIBRARY_PATH "$work/host/minimal_host" "$@"); }

# The fold of examples/fold as docs/host.md runs it with velkor-host: the same library gives the
# same numbers through another host.
out="$(run "$source_root/examples/fold" vehicles/flap 150 0.02 0 0 5)" || fail "the run failed: $out"
expect() { grep -qxE "$1" <<<"$out" || { echo "$out"; fail "no line '$1'"; }; }
expect ' \*\*\* SOLVANTE v2 \*\*\*'
expect 'fold after 3 s: lowest flap node 0\.02326 m above the plate, highest 0\.02500 m'
expect 'minimal_host: 150 frames, reference node at -?0\.000 -?0\.000 5\.000'
expect 'minimal_host: status FPS: 2000, dts: 0\.000500 s, frame delay: [0-9]+\.[0-9]{3} ms, 40 steps'
if grep -E 'LUA ERROR|not found|cannot open' <<<"$out"; then fail "the run logged errors"; fi

# Its file system serves only what lies below the data folder.
mkdir -p "$work/data/lua/system" "$work/data/vehicles/peek"
printf 'function graphicsStep(dt) end\nfunction engineEvent(n, v) end\n' >"$work/data/lua/system/main.lua"
cat >"$work/data/vehicles/peek/init.lua" <<'LUA'
function init(dir)
  logInfo("outside: " .. tostring(io.open("../secret.txt")) .. ", " .. tostring(io.open("/etc/hostname")))
  logInfo("write: " .. tostring(io.open("vehicles/peek/new.txt", "w")))
  logInfo("inside: " .. tostring(io.open("vehicles/peek/init.lua") ~= nil))
  obj:setNode(-1, float3(0, 0, 0), 1, NORMALTYPE, 1.0, -1, false, true)
  obj:finishLoading()
end
LUA
echo secret >"$work/secret.txt"
out="$(run "$work/data" vehicles/peek 1 0.0166667 0 0 0)" || fail "the second run failed: $out"
expect 'outside: nil, nil'
expect 'write: nil'
expect 'inside: true'
[ ! -e "$work/data/vehicles/peek/new.txt" ] || fail "a script wrote into the data folder"

# Wrong arguments: the usage and code 2.
status=0
run >/dev/null 2>"$work/usage.txt" || status=$?
[ "$status" = 2 ] && grep -q '^usage: minimal_host' "$work/usage.txt" || fail "no usage and code 2 without arguments"
echo "minimal host test passed"
