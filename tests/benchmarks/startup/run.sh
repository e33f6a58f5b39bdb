#!/usr/bin/env bash
# Runs the start-up benchmark on a private X display, in the reader's build
# folder (where its style sheet lies), with private settings and data.
set -euo pipefail
bench="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
build="$(dirname "$(dirname "$bench")")"
here="$(cd "$(dirname "$0")" && pwd)"
cd "$build"
exec "$here/../../run-isolated.sh" env QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x800x24" "$bench" "$build/tarvello-reader" "${RUNS:-10}"
