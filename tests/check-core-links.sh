#!/usr/bin/env bash
# Fails when one of the given programs loads the widget or web libraries.
set -u
status=0
for program in "$@"; do
    found=$(ldd "$program" | grep -oE 'libQt5(Widgets|WebKit|WebKitWidgets)\.so[^ ]*' | sort -u)
    if [ -n "$found" ]; then
        echo "$(basename "$program") loads: $found"
        status=1
    fi
done
[ $status -eq 0 ] && echo "$# core programs, none loads widgets or WebKit"
exit $status
