# Shared by the scripts: install what the build needs when it is missing, and build.
set -euo pipefail
ROOT="$(cd -P "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

ensure_packages() {
  # dpkg-dev unpacks LuaJIT's source package (fetch_luajit.sh); lua-socket-dev holds the static
  # socket core the library links.
  local needed=(cmake g++ make pkg-config dpkg-dev lua-socket-dev libxxhash-dev
                libgtest-dev libgmock-dev libbenchmark-dev nodejs
                libcairo2-dev fonts-dejavu-core)
  needed+=(libbullet-dev)  # the peer benchmark only; the library does not link it
  needed+=(libtinyobjloader-dev)  # the reference host reads its meshes with it
  needed+=(lintian)  # the Debian packages' test checks them with it
  local missing=()
  for p in "${needed[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  # nodejs may come from another source than Debian's archive; any working node will do.
  if command -v node >/dev/null 2>&1; then
    missing=("${missing[@]/nodejs}")
  fi
  local real=()
  for p in "${missing[@]}"; do [ -n "$p" ] && real+=("$p"); done
  if [ ${#real[@]} -gt 0 ]; then
    echo "installing: ${real[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${real[@]}" >/dev/null
  fi
  bash "$ROOT/scripts/fetch_luajit.sh"
}

# build DIR [cmake options...]
build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$ROOT/$dir" "$@" >/dev/null
  build_targets "$dir" all
}

# build_targets DIR TARGET... (in a configured DIR)
build_targets() {
  local dir="$1"; shift
  cmake --build "$ROOT/$dir" -j "$JOBS" --target "$@" 2>&1 | grep -E 'warning:|error:|Error [0-9]' || true
  # fail when the build failed (the grep above hides the exit code)
  cmake --build "$ROOT/$dir" -j "$JOBS" --target "$@" >/dev/null
}

# build_labelled DIR LABEL [cmake options...]: only the test programs of the tests with LABEL
# (each test is named after its program) and what they need.
build_labelled() {
  local dir="$1" label="$2"; shift 2
  cmake -S "$ROOT" -B "$ROOT/$dir" "$@" >/dev/null
  local targets
  targets=$(cd "$ROOT/$dir" && ctest -N -L "$label" | sed -n 's/^ *Test *#[0-9]*: //p')
  [ -n "$targets" ] || { echo "no tests labelled $label"; return 1; }
  # shellcheck disable=SC2086  # one target a word
  build_targets "$dir" $targets
}
