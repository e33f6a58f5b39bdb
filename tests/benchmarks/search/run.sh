#!/usr/bin/env bash
# The search benchmark beside the sqlite3 command: the program writes its index
# into a folder of ours and times its own search; sqlite3 then runs the same
# LIKE query on that index. Goal: the search at most 3 times sqlite3's time.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvello-bench-search.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$here/../../run-isolated.sh" "$program" "$work" | tee "$work/out.txt"
ours=$(awk '/^search_us /{print $2}' "$work/out.txt")

query="SELECT Id, text, url, title FROM toc WHERE text LIKE '%zephyr%';"
runs=7
times=()
for _ in $(seq $runs); do
    start=$(date +%s%N)
    sqlite3 "$work/index.sqlite" "$query" >/dev/null
    times+=($(( ($(date +%s%N) - start) / 1000 )))
done
theirs=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( runs / 2 + 1 ))p")

awk -v ours="$ours" -v theirs="$theirs" -v runs="$runs" 'BEGIN {
    ratio = ours / theirs
    printf "sqlite3 command, same LIKE query: %.1f ms (median of %d)\n", theirs / 1000, runs
    printf "ratio %.2f, goal <= 3.00: %s\n", ratio, ratio <= 3 ? "met" : "NOT met"
}'
