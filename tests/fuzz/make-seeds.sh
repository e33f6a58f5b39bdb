#!/usr/bin/env bash
# Writes the seed corpus of every fuzz target, and the files of the faults once
# found, from the test fixtures:
#     tests/fuzz/make-seeds.sh <build folder> [<out folder>]
# gives <out folder>/seeds/<target>/ and <out folder>/faults/<target>/
# (by default <build folder>/fuzz-corpus). The regression corpus under
# tests/fuzz/regressions/ is made of the fault files and of fuzzer findings.
set -eu
build=${1:?usage: make-seeds.sh <build folder> [<out folder>]}
out=${2:-$build/fuzz-corpus}
cmake --build "$build" --target fuzz_seeds -j3 >/dev/null
"$build/tests/fuzz_seeds" "$out"
echo "seeds in $out/seeds, faults in $out/faults"
