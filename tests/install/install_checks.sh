# Checks of an installed Velkor as a developer outside this tree meets it, shared by the install
# tests (sourced; they set TEST_NAME, cmake and version). The consumer prints the library file it
# has loaded, so each round also shows which copy of the library ran. Gives the tests a scratch
# folder, $work, removed on exit.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "$TEST_NAME: $*" >&2; exit 1; }
step() { echo "== $*"; }

# same_folder A B: A and B name the same folder.
same_folder() { [ -d "$1" ] && [ -d "$2" ] && [ "$(cd "$1" && pwd -P)" = "$(cd "$2" && pwd -P)" ]; }

# engine_round NAME PROGRAM LIBDIR: PROGRAM made and destroyed an engine with the library in LIBDIR.
engine_round() {
  local out loaded
  out="$(env -u LD_LIBRARY_PATH "$2")" || fail "$1 failed: $out"
  grep -q "^version 1, engine made and destroyed$" <<<"$out" || fail "$1 made no engine: $out"
  loaded="$(sed -n 's/^library //p' <<<"$out")"
  [ -n "$loaded" ] && same_folder "$(dirname "$loaded")" "$3" || fail "$1 did not load the library in $3: $out"
}

# consumer_rounds PREFIX LIBDIR WORK: the consumer of consumer/ built against PREFIX with
# find_package(Velkor) (linked, and loading the library itself) and with pkg-config as the
# environment finds velkor.pc; each runs an engine round on the library in LIBDIR.
consumer_rounds() {
  local prefix="$1" lib="$2" work="$3"
  step "consumer with find_package(Velkor)"
  "$cmake" -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >"$work/consumer.log" \
    || { cat "$work/consumer.log"; fail "the consumer does not configure"; }
  "$cmake" --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "the consumer does not build"; }
  engine_round "the linked consumer" "$work/consumer/linked_consumer" "$lib"
  engine_round "the loading consumer" "$work/consumer/loading_consumer" "$lib"

  step "consumer with pkg-config"
  [ "$(pkg-config --modversion velkor)" = "$version" ] || fail "pkg-config gives version $(pkg-config --modversion velkor)"
  local pc_libdir
  pc_libdir="$(pkg-config --variable=libdir velkor)"
  same_folder "$pc_libdir" "$lib" || fail "pkg-config's libdir is $pc_libdir"
  # shellcheck disable=SC2046
  c++ -std=c++11 -Wall -Wextra -Werror $(pkg-config --cflags velkor) -o "$work/pc_consumer" \
      "$here/consumer/linked_consumer.cpp" $(pkg-config --libs velkor) -Wl,-rpath,"$pc_libdir"
  engine_round "the pkg-config consumer" "$work/pc_consumer" "$lib"
}

# host_demo PREFIX LIBDIR WORK: the installed host runs 30 frames of the installed demo and loads
# the library from LIBDIR, by its SONAME.
host_demo() {
  local prefix="$1" lib="$2" work="$3"
  step "installed host on the installed demo"
  local demo_args
  read -r -a demo_args <"$prefix/share/velkor/examples/demo/args"
  mkdir -p "$work/run"
  (cd "$work/run" && env -u LD_LIBRARY_PATH LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loader" \
     "$prefix/bin/velkor-host" "${demo_args[@]}" --frames 30 "$prefix/share/velkor/examples/demo") \
     >"$work/host.log" 2>&1 || { cat "$work/host.log"; fail "the installed host failed on the demo"; }
  grep -q "^summary: frames 30$" "$work/host.log" || { cat "$work/host.log"; fail "the host's run has no summary"; }
  local loaded
  loaded="$(sed -n 's/.*calling init: \(.*libvelkor[^ ]*\)$/\1/p' "$work"/loader.* | head -n 1)"
  [ "$(basename "$loaded")" = "libvelkor.so.${version%%.*}" ] && same_folder "$(dirname "$loaded")" "$lib" \
    || fail "the host loaded '$loaded', not libvelkor.so.${version%%.*} from $lib"
}
