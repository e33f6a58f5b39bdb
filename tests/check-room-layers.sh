#!/usr/bin/env bash
# Fails when a file in one of src/'s rooms includes a room standing below it in
# CODING.md's table (rooms are read from the table, top to bottom).
set -u
top=${1:?usage: check-room-layers.sh <source folder>}
mapfile -t rooms < <(grep -oE '^  \| `src/[a-z]+/`' "$top/CODING.md" | grep -oE '[a-z]+/`$' | tr -d '/`')
status=0
for ((i = 0; i < ${#rooms[@]}; ++i)); do
    for ((j = i + 1; j < ${#rooms[@]}; ++j)); do
        # src/epub/'s own files include each other by bare name; so may others.
        headers=$(cd "$top/src/${rooms[j]}" && ls *.h | sed 's/\./\\./g' | paste -sd '|')
        found=$(grep -nE "^#include \"(${rooms[j]}/)?($headers)\"" "$top/src/${rooms[i]}"/*.cpp "$top/src/${rooms[i]}"/*.h 2>/dev/null)
        if [ -n "$found" ]; then
            echo "src/${rooms[i]}/ includes src/${rooms[j]}/, which stands below it:"
            echo "$found"
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "${#rooms[@]} rooms in layers: ${rooms[*]}"
exit $status
