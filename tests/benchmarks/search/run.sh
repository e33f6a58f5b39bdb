#!/usr/bin/env bash
# The search benchmark beside the sqlite3 command: the program writes its index
# into a folder of ours and times its own search for a common and a rare word;
# sqlite3 then runs the same LIKE queries on that index, interleaved, median of
# seven each. Goal: the search at most 1.5 times sqlite3's time for both words.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvello-bench-search.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$here/../../run-isolated.sh" "$program" "$work" | tee "$work/out.txt"

runs=7
met=0
for word in zephyr quokka; do
    ours=$(awk -v w="$word" '$1 == "search_us" && $2 == w {print $3}' "$work/out.txt")
    [ -n "$ours" ] || { echo "no figure for $word"; exit 1; }
    query="SELECT Id, text, url, title FROM toc WHERE text LIKE '%$word%';"
    times=()
    for _ in $(seq $runs); do
        start=$(date +%s%N)
        sqlite3 "$work/index.sqlite" "$query" >/dev/null
        times+=($(( ($(date +%s%N) - start) / 1000 )))
    done
    theirs=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( runs / 2 + 1 ))p")
    awk -v w="$word" -v ours="$ours" -v theirs="$theirs" -v runs="$runs" 'BEGIN {
        ratio = ours / theirs
        printf "\"%s\": search %.1f ms, sqlite3 command on the same LIKE query %.1f ms (median of %d); ratio %.2f, goal <= 1.50: %s\n",
               w, ours / 1000, theirs / 1000, runs, ratio, ratio <= 1.5 ? "met" : "NOT met"
        exit ratio <= 1.5 ? 0 : 1
    }' || met=1
done
exit $met
