#!/usr/bin/env bash
# Runs the benchmark programs of a release build: all of them, or the ones named.
# A benchmark folder may hold run.sh, which is then run instead of its program
# (for benchmarks that set up a server or compare with another tool).
# Every benchmark runs even when an earlier one missed its goal; the verdicts
# are listed at the end, and the exit status is non-zero when any goal was missed.
set -uo pipefail
build="$1"; shift
here="$(cd "$(dirname "$0")" && pwd)"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for d in "$here"/*/; do names+=("$(basename "$d")"); done
fi
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
verdicts=()
failed=0
for n in "${names[@]}"; do
    echo "== benchmark $n"
    if [ -x "$here/$n/run.sh" ]; then
        "$here/$n/run.sh" "$build/tests/bench_$n"
    else
        "$here/../run-isolated.sh" "$build/tests/bench_$n"
    fi
    rc=$?
    if [ $rc -eq 0 ]; then
        verdicts+=("$n: goal met")
    else
        verdicts+=("$n: GOAL MISSED (exit status $rc)")
        failed=1
    fi
done
echo "== verdicts (load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
printf '  %s\n' "${verdicts[@]}"
exit $failed
