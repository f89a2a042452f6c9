#!/usr/bin/env bash
# Installs what is missing, builds the optimised tree and runs the tours.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$ROOT"

ensure_packages "${BASE_PACKAGES[@]}"
log "building build/release"
build_tree build/release -DCMAKE_BUILD_TYPE=Release

log "C++ tour of the runtime client"
build/release/examples/vexlar_tour_cpp

log "Python tour of array construction"
ensure_packages python3-numpy
PYTHONPATH="$ROOT/build/release/python" "$PY" examples/tour.py

log "Python tour of views, assignment and export"
PYTHONPATH="$ROOT/build/release/python" "$PY" examples/tour_views.py
