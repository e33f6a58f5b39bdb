#!/usr/bin/env bash
# Fuzzes one reader of outside input under ASan and UBSan:
#     tests/fuzz/run.sh <epubxml|unpacker|json|settings|search|bookdocument|bookurl|bridge|bookmedia|
#                        synchronisation|login|versionlist|installersignature|pagenetwork|instancemessage>
#                       [seconds, default 600]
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
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/fuzz/lsan-suppressions.txt}
# The files each input writes (data folder, unpacked books) stay in memory: a
# disk's syncs would slow every input.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
# Inputs as large as the reader's real ones, within the size limits these
# targets set. Each version check leaves a little of its web view's engine
# behind: leaks are looked for once at the end there, or every input would
# scan the whole heap.
case $target in
    synchronisation) options=(-max_len=65536) ;;
    versionlist) options=(-max_len=16384 -detect_leaks=0) ;;
    installersignature) options=(-max_len=8192 -detect_leaks=0) ;;
    login|instancemessage) options=(-max_len=8192) ;;
    pagenetwork) options=(-max_len=4096) ;;
    *) options=() ;;
esac
exec nice -n 19 "$top/tests/run-isolated.sh" "$build/tests/fuzz_$target" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" ${options[@]+"${options[@]}"} \
    "$corpus" "$build/fuzz-corpus/seeds/$target" "$top/tests/fuzz/regressions/$target"
