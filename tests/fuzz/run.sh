#!/usr/bin/env bash
# Fuzzes one reader of outside input under ASan and UBSan:
#     tests/fuzz/run.sh <epubxml|unpacker|json|settings|settingsprecheck|search|bookdocument|bookurl|bridge|bookmedia> [seconds, default 600]
# Configures build-fuzz/ with clang 14 (-DTARVELLO_FUZZ=ON), builds the target,
# makes its seeds from the fixtures and runs it at low priority in folders of
# its own. Inputs that crash, leak or time out are written to
# build-fuzz/findings/<target>/; add them to tests/fuzz/regressions/<target>/
# once fixed.
set -eu
target=${1:?usage: run.sh <target> [seconds]}
seconds=${2:-600}
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$top/build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DTARVELLO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
fi
cmake --build "$build" --target "fuzz_$target" -j3 >/dev/null
"$top/tests/fuzz/make-seeds.sh" "$build" >/dev/null
corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
cd "$findings"
# A damaged value that claims billions of entries must meet std::bad_alloc, as
# it does without the sanitizer, which the reader catches.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
exec nice -n 19 "$top/tests/run-isolated.sh" "$build/tests/fuzz_$target" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$build/fuzz-corpus/seeds/$target" "$top/tests/fuzz/regressions/$target"
