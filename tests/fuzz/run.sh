#!/usr/bin/env bash
# Fuzzes one reader of outside input under ASan and UBSan:
#     tests/fuzz/run.sh <epubxml|unpacker|json|settings|settingsprecheck|search|bookdocument|bookurl|bridge|bookmedia|
#                        synchronisation|login|versionlist|installersignature|pagenetwork|instancemessage|
#                        moviereferences|imageframes>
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
# Runs started side by side configure, build and write the seeds one at a
# time: the seed program is rebuilt while another run would start it.
mkdir -p "$build"
exec 9>"$build/.run.lock"
flock 9
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DTARVELLO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
fi
cmake --build "$build" --target "fuzz_$target" -j3 >/dev/null
"$top/tests/fuzz/make-seeds.sh" "$build" >/dev/null
flock -u 9
exec 9>&-
# The longest input a target is given, about the size of its reader's real
# inputs (beyond it a reader's structure only repeats) and within the size
# limits the targets set; a larger regression would have libFuzzer grow every
# input towards it.
max_len=
options=()
sanitizer=
case $target in
    bookdocument|bookmedia) max_len=65536 ;; # a chapter, frame or drawing, with the files its uses name
    bookurl) max_len=4096 ;; # a href, or a URL a page asks for
    # A page's record of a few short fields; the gate is checked at 1 KB. The
    # web engine's caches grow within many inputs, and each growth would cost a
    # full leak scan (a few runs a second): leaks are looked for at the end.
    bridge) max_len=4096 options=(-detect_leaks=0) ;;
    epubxml) max_len=65536 ;; # a container, package, contents or encryption file
    json) max_len=65536 ;; # a reply or book data file
    search) max_len=65536 ;; # the search words and the rows of a few chapters, or a small index
    # A settings file of the program. A damaged value that claims millions of
    # entries has Qt reserve them, a block of a gigabyte whose shadow the
    # sanitizer fills (30 runs a second instead of hundreds): beyond 64 MB a
    # block fails here, as one beyond the machine's memory does, which the
    # store survives.
    settings|settingsprecheck) max_len=16384 sanitizer=:max_allocation_size_mb=64 ;;
    unpacker) max_len=65536 ;; # an archive of a few dozen entries
    synchronisation) max_len=65536 ;;
    # Each version check leaves a little of its web view's engine behind:
    # leaks are looked for once at the end there, or every input would scan
    # the whole heap.
    versionlist) max_len=16384 options=(-detect_leaks=0) ;;
    installersignature) max_len=8192 options=(-detect_leaks=0) ;;
    login|instancemessage) max_len=8192 ;;
    pagenetwork) max_len=4096 ;;
    # The header of a reference movie: a few locations, one up to the 4 KB bound; files of many atoms
    # or locations come from an input repeated.
    moviereferences) max_len=16384 ;;
    imageframes) max_len=65536 ;; # an image of many frames or chunks
esac
corpus=$build/corpus/$target
findings=$build/findings/$target
# Larger regressions run in the suite only (fuzz_<target>_regressions).
regressions=$build/fuzz-corpus/regressions/$target
rm -rf "$regressions"
mkdir -p "$corpus" "$findings" "$regressions"
for file in "$top/tests/fuzz/regressions/$target"/*; do
    if [ -f "$file" ] && { [ -z "$max_len" ] || [ "$(stat -c %s "$file")" -le "$max_len" ]; }; then
        ln -s "$file" "$regressions/"
    fi
done
cd "$findings"
# A damaged value that claims billions of entries must meet std::bad_alloc, as
# it does without the sanitizer, which the reader catches.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1$sanitizer}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/fuzz/lsan-suppressions.txt}
# The files each input writes (data folder, unpacked books) stay in memory: a
# disk's syncs would slow every input.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
exec nice -n 19 "$top/tests/run-isolated.sh" "$build/tests/fuzz_$target" -max_total_time="$seconds" \
    ${max_len:+-max_len=$max_len} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    ${options[@]+"${options[@]}"} "$corpus" "$build/fuzz-corpus/seeds/$target" "$regressions"
