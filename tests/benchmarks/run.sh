#!/usr/bin/env bash
# Runs the benchmark programs of a release build: all of them, or the one named.
# A benchmark folder may hold run.sh, which is then run instead of its program
# (for benchmarks that set up a server or compare with another tool).
set -euo pipefail
build="$1"; shift
here="$(cd "$(dirname "$0")" && pwd)"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for d in "$here"/*/; do names+=("$(basename "$d")"); done
fi
for n in "${names[@]}"; do
    echo "== benchmark $n"
    if [ -x "$here/$n/run.sh" ]; then
        "$here/$n/run.sh" "$build/tests/bench_$n"
    else
        "$here/../run-isolated.sh" "$build/tests/bench_$n"
    fi
done
