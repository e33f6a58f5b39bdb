#!/usr/bin/env bash
# Runs one test program with a home, settings, data and temporary folder of its
# own, so no test reads or writes the real user's files.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/tarvello-test.XXXXXX")
registry="${TMPDIR:-/tmp}/tarvello-test-gstreamer-$(id -u).bin"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/tmp" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
       XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
export QT_QPA_PLATFORM=offscreen TARVELLO_TEST_ISOLATED=1
# The media back end's list of plug-ins is the machine's, not the user's: kept
# in each private cache it would be built anew, every plug-in loaded, at each
# test's start, and the web engine would ask what it plays before it is done.
export GST_REGISTRY_1_0="$registry"
"$@"
