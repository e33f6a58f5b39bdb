#!/usr/bin/env bash
# Runs one test program with a home, settings, data and temporary folder of its
# own, so no test reads or writes the real user's files.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/tarvello-test.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/tmp" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
       XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
export QT_QPA_PLATFORM=offscreen TARVELLO_TEST_ISOLATED=1
"$@"
