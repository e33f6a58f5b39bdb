#!/usr/bin/env bash
# The search benchmark: the program writes its index into a folder of ours and
# searches it for a common and a rare word on request, each search followed by
# the same LIKE query run in the program through SQLite's C API on the same
# database (the reference); the sqlite3 command runs that query on the index
# right after (printed beside it: its process start and database open count in
# its time). Interleaved, so all see the same load; seven rounds, medians
# compared. Goal: the search at most 1.5 times the in-process query for both words.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvello-bench-search.XXXXXX")
trap 'rm -rf "$work"' EXIT

coproc BENCH { "$here/../../run-isolated.sh" "$program" "$work"; }
to_bench=${BENCH[1]}
from_bench=${BENCH[0]}
while IFS= read -r line <&"$from_bench"; do
    echo "$line"
    [ "$line" = ready ] && break
done
[ "${line:-}" = ready ] || { echo "the search program did not get ready"; exit 1; }

runs=7
words=(zephyr quokka)
declare -A ours reference theirs
for _ in $(seq $runs); do
    for word in "${words[@]}"; do
        echo "$word" >&"$to_bench"
        IFS= read -r line <&"$from_bench" || { echo "the search program stopped"; exit 1; }
        set -- $line
        [ "${1:-}" = search_us ] && [ "${2:-}" = "$word" ] || { echo "$line"; exit 1; }
        ours[$word]+="$3 "
        reference[$word]+="$4 "
        start=$(date +%s%N)
        sqlite3 "$work/index.sqlite" "SELECT Id, text, url, title FROM toc WHERE text LIKE '%$word%';" >/dev/null
        theirs[$word]+="$(( ($(date +%s%N) - start) / 1000 )) "
    done
done
exec {to_bench}>&-
wait "$BENCH_PID" || { echo "the search program failed"; exit 1; }

median() { printf '%s\n' $1 | sort -n | sed -n "$(( runs / 2 + 1 ))p"; }
met=0
for word in "${words[@]}"; do
    awk -v w="$word" -v ours="$(median "${ours[$word]}")" -v ref="$(median "${reference[$word]}")" \
        -v theirs="$(median "${theirs[$word]}")" -v runs="$runs" 'BEGIN {
        ratio = ours / ref
        printf "\"%s\": BookSeach::search with snippets %.1f ms, the same LIKE query through SQLite'"'"'s C API in-process %.1f ms (medians of %d interleaved runs); ratio %.2f, goal <= 1.50: %s; for reference the sqlite3 command %.1f ms (ratio %.2f)\n",
               w, ours / 1000, ref / 1000, runs, ratio, ratio <= 1.5 ? "met" : "NOT met", theirs / 1000, ours / theirs
        exit ratio <= 1.5 ? 0 : 1
    }' || met=1
done
exit $met
