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
TEST_PACKAGES=(python3-pytest python3-numpy python3-hypothesis python3-dbg valgrind)

# build_tree DIR [CMAKE ARGS...]: configures and builds one tree.
build_tree() {
  local dir=$1; shift
  mkdir -p "$(dirname "$dir")"
  cmake -S "$ROOT" -B "$dir" -DPython3_EXECUTABLE="$PY" "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$JOBS" 2>&1 | grep -v '^\[' || true
  cmake --build "$dir" -j "$JOBS" >/dev/null 2>&1 || { cmake --build "$dir" 2>&1 | tail -50; return 1; }
}
