#!/usr/bin/env bash
# Installs what is missing, builds the module and the C++ tour in the
# optimised tree of the interpreter (nothing else: the tests are
# scripts/test.sh's), showing the build's progress, and runs the tours.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$ROOT"

ensure_packages "${BASE_PACKAGES[@]}" python3-numpy
RELEASE=build/release$TREE_SUFFIX
log "building the module and the C++ tour in $RELEASE for $PY ($JOBS jobs)"
build_tree "$RELEASE" -DCMAKE_BUILD_TYPE=Release -- vexlarmultidimarrayforpython vexlar_tour_cpp

log "C++ tour of the runtime client"
"$RELEASE"/examples/vexlar_tour_cpp

log "Python tour of array construction"
"$PY" -c 'import numpy' 2>/dev/null \
  || echo "(numpy is not installed for $PY: the tour leaves out what NumPy sees)"
PYTHONPATH="$ROOT/$RELEASE/python" "$PY" examples/tour.py

log "Python tour of views, assignment and export"
PYTHONPATH="$ROOT/$RELEASE/python" "$PY" examples/tour_views.py
