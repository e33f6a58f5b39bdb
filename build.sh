#!/usr/bin/env bash
# Sets up a Debian 12 machine for the reader, builds it, and runs it or its tests.
#
#   ./build.sh run        install what is missing, build, start the reader
#   ./build.sh test       install what is missing, build, run every test
#   ./build.sh bench [N]  build and run the benchmarks (or the one named N)
#   ./build.sh standin    build and run the local stand-in service (prints the settings to use)
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
build="$top/build"

packages=(cmake g++ make pkg-config nodejs npm
          qtbase5-dev qttools5-dev qttools5-dev-tools libqt5sql5-sqlite libqt5svg5-dev
          libqt5webkit5-dev libquazip1-qt5-dev libsodium-dev libgstreamer1.0-dev
          gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
          fonts-dejavu-core xvfb xauth openbox libx11-dev libxtst-dev openssl sqlite3 libsqlite3-dev unzip libarchive-tools curl)

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    # Node and npm may come from elsewhere than Debian; only ask for them when absent.
    command -v node >/dev/null && missing=("${missing[@]/nodejs}")
    command -v npm >/dev/null && missing=("${missing[@]/npm}")
    local wanted=()
    for p in "${missing[@]}"; do [ -n "$p" ] && wanted+=("$p"); done
    [ ${#wanted[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Installing: ${wanted[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${wanted[@]}"
}

install_page_libraries() {
    if [ ! -f node_modules/jquery/jquery.js ] || [ ! -f node_modules/rangy/lib/rangy-core.js ] \
       || [ package-lock.json -nt node_modules/.package-lock.json ]; then
        npm ci --no-audit --no-fund --loglevel=error
    fi
}

# Builds the targets named (every target when none is named).
build_targets() {
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Debug}" >/dev/null
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$build" --parallel "${JOBS:-$(nproc)}" "${targets[@]}"
}

# The benchmark programs of the names given (all when none), and the reader
# itself for the start-up benchmark, which measures it.
bench_targets() {
    local names=("$@") targets=()
    if [ ${#names[@]} -eq 0 ]; then
        for d in "$top"/tests/benchmarks/*/; do names+=("$(basename "$d")"); done
    fi
    for n in "${names[@]}"; do
        targets+=("bench_$n")
        [ "$n" = startup ] && targets+=(tarvello-reader)
    done
    echo "${targets[@]}"
}

case "${1:-}" in
    run)
        # The reader as its users run it: optimised, beside the tests' debug build.
        install_packages; install_page_libraries
        build="$top/build-release"
        BUILD_TYPE=Release build_targets tarvello-reader
        cd "$build"
        [ -f AppStyle.css ] || cp "$top/AppStyle.css" . 2>/dev/null || true
        exec ./tarvello-reader "${@:2}"
        ;;
    test)
        install_packages; install_page_libraries; build_targets
        cd "$build"
        exec ctest --output-on-failure --parallel "$(nproc)"
        ;;
    bench)
        install_packages; install_page_libraries
        read -r -a targets <<< "$(bench_targets "${@:2}")"
        BUILD_TYPE=Release build="$top/build-release" build_targets "${targets[@]}"
        exec "$top/tests/benchmarks/run.sh" "$top/build-release" "${@:2}"
        ;;
    standin)
        install_packages; build_targets tarvello-standin
        exec "$build/tests/tarvello-standin" "${@:2}"
        ;;
    *)
        echo "usage: $0 run|test|bench [name]|standin [options]" >&2
        exit 2
        ;;
esac
