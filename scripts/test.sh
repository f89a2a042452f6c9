#!/usr/bin/env bash
# Installs what is missing, builds the optimised and the sanitizer trees, and
# runs every test in both, installs the module (cmake --install, pip) and uses
# the installed copies, then the leak runs on the debug interpreter and a
# memcheck run (QUICK=1 skips those two while iterating). Each stage shows its
# progress on one line, the tests that failed with their output, and a
# summary line; the run ends with the stages that failed and those skipped.
# Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$ROOT"

ensure_packages "${BASE_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# Another interpreter brings its own packages: say which it lacks before
# anything is built.
missing=$("$PY" -c 'import importlib.util as u
print(" ".join(m for m in ("pytest", "numpy", "hypothesis", "setuptools", "wheel", "venv", "ensurepip")
               if u.find_spec(m) is None))')
if [ -n "$missing" ]; then
  echo "$PY lacks what the tests need: $missing" >&2
  echo "  install them for it, e.g. $PY -m pip install pytest numpy hypothesis setuptools wheel" >&2
  exit 1
fi

failed=() skipped=()
fail() { echo "FAILED: $*" >&2; failed+=("$*"); }
skip() { log "skipped: $*"; skipped+=("$*"); }

RELEASE=build/release$TREE_SUFFIX ASAN=build/asan$TREE_SUFFIX

run_ctest() {  # DIR
  local rc=0
  (cd "$1" && ctest --output-on-failure --no-tests=error -j "$JOBS") 2>&1 | progress ctest "ctest in $1" \
    || rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || fail "ctest in $1"
}

# Every pytest run: a test file that collects nothing fails it (a run that
# collects nothing at all ends with status 5, also a failure).
PYTEST_ARGS=(-p no:cacheprovider -p collection_guard)

# run_pytest DIR [VAR=value...] [-- PYTEST ARGS...]: runs the Python suite
# against the module built in DIR, with $PYTEST_PY (default $PY); the
# process's standard error goes to $PYTEST_STDERR when that is set.
run_pytest() {
  local dir=$1; shift
  local envs=() args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  args=("$@")
  local rc=0
  env "${envs[@]}" PYTHONPATH="$dir/python:$ROOT/tests/python" PYTHONDONTWRITEBYTECODE=1 PYTHONUNBUFFERED=1 \
    ${PYTEST_WRAPPER:-} "${PYTEST_PY:-$PY}" -m pytest -q -rfE "${PYTEST_ARGS[@]}" "${args[@]:-tests/python}" \
    2>"${PYTEST_STDERR:-/dev/stdout}" | progress pytest "pytest against ${dir#"$ROOT"/}" || rc=${PIPESTATUS[0]}
  [ $rc -eq 0 ] || fail "pytest against ${dir#"$ROOT"/}${PYTEST_WRAPPER:+ under ${PYTEST_WRAPPER%% *}}"
}

# run_pytest_sharded DIR LABEL [VAR=value...] [-- PYTEST ARGS...]: like
# run_pytest, one process per test file, $JOBS at a time (for the slow,
# single-threaded debug-interpreter and memcheck runs). Each file's line
# (its counts and time) is shown as it ends, the logs of the files that failed
# at the end, then the totals; build/logs/LABEL keeps every log.
run_pytest_sharded() {
  local dir=$1 label=$2; shift 2
  local envs=() args=() f
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  args=("$@")
  local logs="$ROOT/build/logs/$label" since=$SECONDS files
  rm -rf "$logs" && mkdir -p "$logs"
  files=(tests/python/test_*.py)
  echo "  $label: ${#files[@]} files, $JOBS at a time"
  for f in "${files[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
    (
      rc=0 log="$logs/$(basename "$f").log" started=$SECONDS
      env "${envs[@]}" PYTHONPATH="$dir/python:$ROOT/tests/python" PYTHONDONTWRITEBYTECODE=1 \
        ${PYTEST_WRAPPER:-} "${PYTEST_PY:-$PY}" -m pytest -q -rfE "${PYTEST_ARGS[@]}" "${args[@]}" "$f" \
        >"$log" 2>&1 || rc=$?
      # pytest's closing line, e.g. "12 passed, 1 skipped in 3.02s"; none
      # when the process died or collected nothing.
      counts=$(grep -E '^=* *[0-9]+ (passed|failed|skipped|error|errors|deselected|xfailed|xpassed)' "$log" \
               | tail -1 | sed -E 's/^=+ *| *=+$//g; s/ in [0-9.]+s.*$//' || true)
      if [ $rc -eq 0 ]; then
        printf '  %-36s %s (%s)\n' "$(basename "$f")" "${counts:-no tests}" "$(duration "$started")"
      else
        [ -n "$counts" ] || ! grep -q -E 'collected no tests|^no tests ran' "$log" || counts="no tests collected"
        printf '  %-36s FAILED: %s (%s)\n' "$(basename "$f")" "${counts:-exit status $rc}" "$(duration "$started")"
        echo "$f" >>"$logs/failed"
      fi
    ) &
  done
  wait
  # The totals over the files' closing lines.
  grep -h -E '^=* *[0-9]+ (passed|failed|skipped|error|errors|deselected|xfailed|xpassed)' "$logs"/*.log | \
    awk -v label="$label" -v files="${#files[@]}" -v took="$(duration "$since")" '
      { for (i = 2; i <= NF; i++) { k = $i; sub(/,$/, "", k); if (k ~ /^(passed|failed|skipped|errors?|xfailed|xpassed)$/) t[k] += $(i-1) } }
      END { line = ""
            n = split("passed failed errors error skipped xfailed xpassed", order, " ")
            for (j = 1; j <= n; j++) if (order[j] in t) line = line (line == "" ? "" : ", ") t[order[j]] " " order[j]
            printf "%s: %s in %s (%d files)\n", label, line == "" ? "no tests" : line, took, files }'
  if [ -s "$logs/failed" ]; then
    while read -r f; do
      echo "---- $f ($logs/$(basename "$f").log)"
      cat "$logs/$(basename "$f").log"
    done <"$logs/failed"
    fail "$label ($(wc -l <"$logs/failed") test file(s))"
  fi
}

log "optimised tree"
build_tree "$RELEASE" -DCMAKE_BUILD_TYPE=Release
run_ctest "$RELEASE"
run_pytest "$ROOT/$RELEASE"

log "installation (cmake --install into a prefix, pip into a virtual environment)"
# One line per installation as it ends; pip's builds show their progress,
# which the test writes to file descriptor 3, past pytest's capture.
rc=0
VEXLAR_BUILD_TREE="$ROOT/$RELEASE" CMAKE_BUILD_PARALLEL_LEVEL="$JOBS" PYTHONDONTWRITEBYTECODE=1 PYTHONUNBUFFERED=1 \
  VEXLAR_PROGRESS_FD=3 "$PY" -m pytest -v --no-header -rfE -p no:cacheprovider tests/install 2>&1 3>&1 \
  | progress pytest installation || rc=${PIPESTATUS[0]}
[ $rc -eq 0 ] || fail "install test"

log "sanitizer tree (address, undefined)"
build_tree "$ASAN" -DCMAKE_BUILD_TYPE=Debug -DVEXLAR_SANITIZE=ON
run_ctest "$ASAN"
# The interpreter itself is not instrumented: preload the sanitizer runtime,
# route its objects through malloc so they are checked too, and leave leak
# counting to the stand-in runtime's live-object counters. A sanitizer's
# report ends the process it comes from, before pytest shows what it
# captured: pytest captures Python's streams alone here, the process's
# standard error goes to a file (with the UBSan report; a preloaded UBSan
# cannot have a log file of its own), ASan writes to files of its own (with
# the warnings of the allocations that tests make fail on purpose), and the
# stage shows the error reports among them.
reports="$ROOT/build/logs/sanitizers$TREE_SUFFIX"
rm -rf "$reports" && mkdir -p "$reports"
PYTEST_STDERR="$reports/stderr" run_pytest "$ROOT/$ASAN" \
  LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)" \
  PYTHONMALLOC=malloc \
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:allocator_may_return_null=1:log_path="$reports/asan" \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  -- --capture=sys tests/python
errors=$(grep -l -E 'ERROR: |runtime error: |Fatal Python error' "$reports"/* 2>/dev/null || true)
for f in $errors; do echo "---- ${f#"$ROOT"/}"; cat "$f"; done
[ -z "$errors" ] || fail "sanitizer errors in the pytest run against $ASAN (build/logs/${reports##*/})"

# The module's target interface is CPython 3.7: build against it when one is
# at hand (PYTHON37, else the newest 3.7 under `pyenv root` or $PYENV_ROOT) and
# run the smoke test there (it has no test packages).
PY37=${PYTHON37:-}
if [ -z "$PY37" ]; then
  pyenv_root=$(pyenv root 2>/dev/null || echo "${PYENV_ROOT:-}")
  if [ -n "$pyenv_root" ]; then
    PY37=$(ls -d "$pyenv_root"/versions/3.7.*/bin/python3.7 2>/dev/null | sort -V | tail -1 || true)
  fi
fi
if [ -n "$PY37" ]; then
  log "CPython 3.7 smoke build ($PY37)"
  if ! build_tree build/py37 -DCMAKE_BUILD_TYPE=Release -DPython3_EXECUTABLE="$PY37" -DVEXLAR_CPP_TESTS=OFF; then
    fail "CPython 3.7 build"
  else
    PYTHONPATH="$ROOT/build/py37/python" PYTHONDONTWRITEBYTECODE=1 "$PY37" tests/python/smoke.py \
      || fail "CPython 3.7 smoke test"
  fi
else
  skip "CPython 3.7 smoke build: no python3.7 (set PYTHON37, or install one with pyenv)"
fi

DEBUG_PY=${DEBUG_PYTHON:-/usr/bin/python3-dbg}
if [ -n "${QUICK:-}" ]; then
  skip "leak runs on the debug interpreter (QUICK=1)"
elif [ ! -x "$DEBUG_PY" ]; then
  skip "leak runs on the debug interpreter: no $DEBUG_PY (set DEBUG_PYTHON)"
else
  log "debug interpreter tree (reference and runtime-object leaks)"
  # The debug interpreter has its own ABI and sys.gettotalrefcount(); each
  # test runs repeatedly and fails when references or runtime objects grow.
  build_tree build/pydebug -DCMAKE_BUILD_TYPE=Debug -DPython3_EXECUTABLE="$DEBUG_PY" -DVEXLAR_CPP_TESTS=OFF
  PYTEST_PY=$DEBUG_PY run_pytest_sharded "$ROOT/build/pydebug" refleaks -- -p refleak_plugin --refleaks
fi

if [ -n "${QUICK:-}" ]; then
  skip "memcheck of the Python suite (QUICK=1)"
elif ! command -v valgrind >/dev/null; then
  skip "memcheck of the Python suite: no valgrind"
else
  log "memcheck of the Python suite (release tree)"
  # Objects go through malloc so memcheck sees every allocation; only
  # memory errors fail the run (the interpreter keeps memory alive at exit).
  PYTEST_WRAPPER="valgrind --quiet --error-exitcode=99 --errors-for-leak-kinds=none --num-callers=40 --suppressions=/usr/lib/valgrind/python3.supp --suppressions=$ROOT/scripts/memcheck.supp" \
    run_pytest_sharded "$ROOT/$RELEASE" memcheck PYTHONMALLOC=malloc VEXLAR_MEMCHECK=1 -- -x
fi

echo
[ ${#skipped[@]} -eq 0 ] || printf 'skipped: %s\n' "${skipped[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "${#failed[@]} test stage(s) failed after $(duration):" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
log "all tests passed in $(duration)"
