#!/usr/bin/env bash
# Installs what is missing, builds the optimised and the sanitizer trees, and
# runs every test in both. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$ROOT"

ensure_packages "${BASE_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

run_ctest() {  # DIR
  if [ -n "$(cd "$1" && ctest -N | grep -E '^ *Test +#')" ]; then
    (cd "$1" && ctest --output-on-failure -j "$JOBS") || fail "ctest in $1"
  fi
}

run_pytest() {  # DIR [env assignments...]
  local dir=$1; shift
  ls tests/python/test_*.py >/dev/null 2>&1 || return 0
  local rc=0
  env "$@" PYTHONPATH="$dir/python:$ROOT/tests/python" PYTHONDONTWRITEBYTECODE=1 \
    "$PY" -m pytest -q -p no:cacheprovider tests/python || rc=$?
  [ $rc -eq 0 ] || [ $rc -eq 5 ] || fail "pytest against $dir"
}

log "optimised tree"
build_tree build/release -DCMAKE_BUILD_TYPE=Release
run_ctest build/release
run_pytest "$ROOT/build/release"

log "sanitizer tree (address, undefined)"
build_tree build/asan -DCMAKE_BUILD_TYPE=Debug -DVEXLAR_SANITIZE=ON
run_ctest build/asan
# The interpreter itself is not instrumented: preload the sanitizer runtime,
# route its objects through malloc so they are checked too, and leave leak
# counting to the stand-in runtime's live-object counters.
run_pytest "$ROOT/build/asan" \
  LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)" \
  PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

if [ $failures -ne 0 ]; then
  echo "$failures test stage(s) failed" >&2
  exit 1
fi
log "all tests passed"
