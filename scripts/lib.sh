# Shared by scripts/test.sh and scripts/demo.sh: package installation and the
# configure-and-build step. Source it; do not run it.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Debian's interpreter serves python3-pytest and python3-numpy; a pyenv python3
# earlier on PATH has neither, so the scripts pin this one unless told otherwise.
PY=${PYTHON:-/usr/bin/python3}
JOBS=${JOBS:-$(nproc)}
# The trees built for $PY: build/release and build/asan for Debian's
# interpreter, build/release-py3.12 and so on for another one, so that
# switching interpreters does not reuse a tree configured for the other.
if [ "$PY" = /usr/bin/python3 ]; then
  TREE_SUFFIX=
else
  TREE_SUFFIX=-$("$PY" -c 'import sys; print("py%d.%d" % sys.version_info[:2])') \
    || { echo "cannot run the interpreter PYTHON=$PY" >&2; exit 1; }
fi

STARTED=$SECONDS

# duration [SINCE]: the time since SINCE (a value of $SECONDS; default: the
# start of the script), as 1m05s.
duration() {
  local s=$((SECONDS - ${1:-$STARTED}))
  printf '%dm%02ds' $((s / 60)) $((s % 60))
}

# log TEXT: a stage's header, with the time since the start.
log() { printf '\n==> %s  (at %s)\n' "$*" "$(duration)"; }

# Debian's default awk, mawk, reads a pipe in blocks of several kilobytes
# unless told to read it line by line: progress would come in bursts.
if awk -W version 2>&1 | grep -q mawk; then AWK=(awk -W interactive); else AWK=(awk); fi

# progress MODE LABEL: passes a tool's output on, with its progress lines
# folded into one line "  LABEL: 3%...... 10%......... 20% ... 100%" (the
# percentage at each tenth, a dot for each step between) and the lines of
# what went well left out. A line passed on ends the progress line; the next
# one starts again with the percentage. MODE names the tool:
#   make    "[ NN%] ..." lines are progress;
#   ctest   the lines of tests that passed or were skipped are progress; the
#           start lines, the header and the list of skipped tests go; failed
#           tests, their output and the summary (with the number skipped and
#           the time) stay;
#   pytest  the rows of result letters ("....s.. [ NN%]") are progress, and
#           with -v each test that did not fail is shown as "LABEL: name
#           PASSED"; the header goes, the failures and the summary line stay.
#           A test may write a build's "[ NN%] ..." lines in between (after a
#           newline that ends the line pytest began for it): they are progress
#           as in make mode.
progress() {
  "${AWK[@]}" -v mode="$1" -v label="$2" '
    function show(p) {
      if (p <= last) return
      if (!open) { printf "  %s:", label; open = 1 }
      if (p >= next_step) { printf " %d%%", p; next_step = (int(p / 10) + 1) * 10 }
      else printf "."
      last = p
      if (p >= 100) { printf "\n"; open = 0 }
      fflush()
    }
    function pass(line) {
      if (open) { printf "\n"; open = 0 }
      next_step = 0; last = -1
      print line; fflush()
    }
    BEGIN { next_step = 0; last = -1; open = 0 }
    (mode == "make" || mode == "pytest") && match($0, /^\[ *[0-9]+%\]/) {
      show(substr($0, 2, RLENGTH - 3) + 0); next
    }
    # pytest -v writes the name of a test before it runs, its result after.
    mode == "pytest" && /::/ && / $/ && !/ (PASSED|FAILED|SKIPPED|XFAIL|XPASS|ERROR)/ { pending = $0; next }
    mode == "pytest" && pending != "" && /^(PASSED|FAILED|SKIPPED|XFAIL|XPASS|ERROR)/ { $0 = pending $0 }
    { pending = "" }
    mode == "ctest" && /^Test project / { next }
    mode == "ctest" && /^ *Start +[0-9]+: / { next }
    mode == "ctest" && /^ *$/ { next }
    mode == "ctest" && / tests passed, [0-9]+ tests failed out of / { summary = $0; next }
    mode == "ctest" && /^Total Test time/ && summary != "" {
      pass(summary (skipped ? ", " skipped " skipped" : "") " in " $(NF - 1) " s"); next
    }
    mode == "ctest" && /^The following tests did not run:$/ { listing = 1; next }
    mode == "ctest" && listing && /^\t/ { next }
    { listing = 0 }
    mode == "ctest" && match($0, /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /) {
      split($1, done, "/")
      if ($0 ~ /\*\*\*Skipped +[0-9.]+ sec$/) skipped++
      if ($0 ~ / Passed +[0-9.]+ sec$|\*\*\*Skipped +[0-9.]+ sec$/) { show(int(100 * done[1] / done[2])); next }
      line = $0; gsub(/ \.\.\.+ */, " ", line); pass(line); next
    }
    mode == "pytest" && /^[.sxXFE]+ +\[ *[0-9]+%\]$/ {
      p = $0; sub(/^[^[]*\[ */, "", p); show(p + 0); next
    }
    mode == "pytest" && /^=+ test session starts =+$|^collect(ing|ed) / { next }
    mode == "pytest" && /^=+ (FAILURES|ERRORS) =+$/ { failures = 1 }
    mode == "pytest" && /^ *$/ && !failures { next }
    mode == "pytest" && match($0, /::[^ ]+ (PASSED|SKIPPED|XFAIL|XPASS)( .*)? +\[ *[0-9]+%\]$/) {
      line = $0; sub(/ +\[ *[0-9]+%\]$/, "", line); sub(/^[^ ]*::/, "", line)
      pass("  " label ": " line); next
    }
    mode == "pytest" && /^=+ .* in [0-9.]+s.* =+$/ { line = $0; gsub(/^=+ | =+$/, "", line); pass(line); next }
    { pass($0) }
    END { if (open) printf "\n" }
  '
}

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
# the targets named (every target when none is), showing its progress as one
# line and whatever else the build prints (warnings); DIR.build.log keeps the
# whole output. The tree is for $PY unless the arguments name another
# interpreter (-DPython3_EXECUTABLE=...); a tree configured for another one
# is configured anew.
build_tree() {
  local dir=$1; shift
  local args=() targets=() python=$PY
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case $1 in -DPython3_EXECUTABLE=*) python=${1#*=} ;; esac
    args+=("$1"); shift
  done
  [ $# -gt 0 ] && shift
  [ $# -gt 0 ] && targets=(--target "$@")
  mkdir -p "$(dirname "$dir")"
  local configured
  configured=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
  if [ -n "$configured" ] && [ "$configured" != "$python" ]; then
    echo "  $dir was configured for $configured: configuring it anew for $python"
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S "$ROOT" -B "$dir" -DPython3_EXECUTABLE="$python" "${args[@]}" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; return 1; }
  local rc=0 since=$SECONDS
  cmake --build "$dir" -j "$JOBS" "${targets[@]}" 2>&1 | tee "$dir.build.log" | progress make "building $dir" \
    || rc=${PIPESTATUS[0]}
  # A parallel build interleaves its errors: show the first one on its own.
  [ "$rc" -eq 0 ] || { cmake --build "$dir" "${targets[@]}" 2>&1 | tail -50; return 1; }
  echo "  built $dir in $(duration $since) ($JOBS jobs)"
}
