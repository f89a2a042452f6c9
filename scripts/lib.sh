# Shared by scripts/test.sh and scripts/demo.sh: package installation and the
# configure-and-build step. Source it; do not run it.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Debian's interpreter serves python3-pytest and python3-numpy; a pyenv python3
# earlier on PATH has neither, so the scripts pin this one unless told otherwise.
PY=${PYTHON:-/usr/bin/python3}
JOBS=${JOBS:-$(nproc)}

log() { printf '\n==> %s\n' "$*"; }

# ensure_packages PKG...: installs the Debian packages that are missing.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "missing Debian packages; run:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
}

BASE_PACKAGES=(cmake g++ make libboost-dev googletest libgtest-dev python3 python3-dev)
# pip, venv, setuptools and wheel: the install test builds and installs the
# module with `pip install --no-build-isolation .` in a virtual environment.
TEST_PACKAGES=(python3-pytest python3-numpy python3-hypothesis python3-dbg valgrind
               python3-pip python3-venv python3-setuptools python3-wheel)

# build_tree DIR [CMAKE ARGS...] [-- TARGET...]: configures one tree and builds
# the targets named (every target when none is). With BUILD_PROGRESS=1 the
# build shows its progress as it goes; otherwise only what is not a progress
# line (warnings) is shown, after the build.
build_tree() {
  local dir=$1; shift
  local args=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do args+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  [ $# -gt 0 ] && targets=(--target "$@")
  mkdir -p "$(dirname "$dir")"
  cmake -S "$ROOT" -B "$dir" -DPython3_EXECUTABLE="$PY" "${args[@]}" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; return 1; }
  local rc=0
  if [ -n "${BUILD_PROGRESS:-}" ]; then
    cmake --build "$dir" -j "$JOBS" "${targets[@]}" || rc=$?
  else
    cmake --build "$dir" -j "$JOBS" "${targets[@]}" >"$dir.build.log" 2>&1 || rc=$?
    grep -v '^\[' "$dir.build.log" || true
  fi
  # A parallel build interleaves its errors: show the first one on its own.
  [ $rc -eq 0 ] || { cmake --build "$dir" "${targets[@]}" 2>&1 | tail -50; return 1; }
}
