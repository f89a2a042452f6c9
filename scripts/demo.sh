#!/usr/bin/env bash
# Installs what is missing, builds the module and the C++ tour in the
# optimised tree (nothing else: the tests are scripts/test.sh's), showing the
# build's progress, and runs the tours.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$ROOT"

ensure_packages "${BASE_PACKAGES[@]}" python3-numpy
log "building the module and the C++ tour in build/release ($JOBS jobs)"
build_tree build/release -DCMAKE_BUILD_TYPE=Release -- vexlarmultidimarrayforpython vexlar_tour_cpp

log "C++ tour of the runtime client"
build/release/examples/vexlar_tour_cpp

log "Python tour of array construction"
PYTHONPATH="$ROOT/build/release/python" "$PY" examples/tour.py

log "Python tour of views, assignment and export"
PYTHONPATH="$ROOT/build/release/python" "$PY" examples/tour_views.py
