#!/usr/bin/env bash
# Runs the benchmark programs of a release build: all of them, or the ones named.
# A benchmark folder may hold run.sh, which is then run instead of its program
# (for benchmarks that set up a server or compare with another tool).
# Every benchmark runs even when an earlier one missed its goal; the verdicts
# are listed at the end, and the exit status is non-zero when any goal was missed.
# Each benchmark's figures come with the machine's load average at its start
# and at its end: on a shared machine they say how far the figures can be trusted.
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
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
for n in "${names[@]}"; do
    start_load=$(loadavg)
    echo "== benchmark $n (load average $start_load at its start)"
    if [ -x "$here/$n/run.sh" ]; then
        "$here/$n/run.sh" "$build/tests/bench_$n"
    else
        "$here/../run-isolated.sh" "$build/tests/bench_$n"
    fi
    rc=$?
    end_load=$(loadavg)
    echo "== benchmark $n done (load average $end_load at its end)"
    if [ $rc -eq 0 ]; then
        verdicts+=("$n: goal met (load average $start_load at its start, $end_load at its end)")
    else
        verdicts+=("$n: GOAL MISSED (exit status $rc; load average $start_load at its start, $end_load at its end)")
        failed=1
    fi
done
echo "== verdicts (load average $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
printf '  %s\n' "${verdicts[@]}"
exit $failed
