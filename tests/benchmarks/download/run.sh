#!/usr/bin/env bash
# Downloads a 300 MB book archive from the loopback HTTPS server through
# FileManagement and, in the same run, with a bare QNetworkAccessManager that
# writes the same bytes through a QSaveFile with the same 4 MB read buffer and
# commits it (the floor of the design), and with curl (printed for reference).
# Goals: at most 1.2 times the bare QNetworkAccessManager, and the reader's
# peak memory grows by less than 32 MB.
# Medians of five rounds each, alternating, so all see the same load.
# Both times cover one connection, its TLS handshake and the transfer: curl's
# own transfer time, and the reader's from its archive request to the stored
# file (the cover before it is left out, and shown apart); the bare reader is
# also shown without any read buffer bound.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-download.XXXXXX")
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$program" archive "$work/book.tvr" 300
"$program" serve "$work/book.tvr" "$work" > "$work/server.out" &
server=$!
for _ in $(seq 100); do grep -q '^port ' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/^port /{print $2}' "$work/server.out")
[ -n "$port" ] || { echo "server did not start"; exit 1; }
url="https://127.0.0.1:$port/book.tvr"
# One unmeasured fetch, so neither side pays for the server's first read of the file.
curl -sS --fail --cacert "$work/ca.pem" -o /dev/null "$url"

median() { printf '%s\n' $1 | sort -n | sed -n 3p; }
curls=""; readers=""; with_covers=""; bares=""; unboundeds=""; worst_growth=0
for round in 1 2 3 4 5; do
    t_curl=$(curl -sS --fail --cacert "$work/ca.pem" -o "$work/curl.tvr" -w '%{time_total}' "$url")
    t_curl=$(awk -v t="$t_curl" 'BEGIN { printf "%.3f", t }')
    cmp -s "$work/curl.tvr" "$work/book.tvr" || { echo "curl got a different file"; exit 1; }
    rm -f "$work/curl.tvr"

    out=$("$here/../../run-isolated.sh" "$program" fetch "$url" "https://127.0.0.1:$port/cover.png" "$work/ca.pem" 2>/dev/null)
    t_reader=$(awk '/^seconds /{print $2}' <<<"$out")
    t_with_cover=$(awk '/^with_cover_seconds /{print $2}' <<<"$out")
    growth=$(awk '/^growth_mb /{print $2}' <<<"$out")
    bytes=$(awk '/^bytes /{print $2}' <<<"$out")
    [ "$bytes" = "$(stat -c %s "$work/book.tvr")" ] || { echo "reader stored $bytes bytes"; exit 1; }
    out=$("$program" bare "$url" "$work/ca.pem" 4194304 "$work/bare.tvr")
    t_bare=$(awk '/^seconds /{print $2}' <<<"$out")
    [ "$(awk '/^bytes /{print $2}' <<<"$out")" = "$(stat -c %s "$work/book.tvr")" ] || { echo "bare Qt: $out"; exit 1; }
    cmp -s "$work/bare.tvr" "$work/book.tvr" || { echo "bare Qt wrote a different file"; exit 1; }
    rm -f "$work/bare.tvr"
    t_unbounded=$("$program" bare "$url" "$work/ca.pem" 0 "$work/bare.tvr" | awk '/^seconds /{print $2}')
    rm -f "$work/bare.tvr"
    echo "round $round: curl ${t_curl}s, reader ${t_reader}s (${t_with_cover}s with the cover)," \
         "reader peak memory growth ${growth} MB; bare Qt ${t_bare}s, unbounded ${t_unbounded}s"

    curls+="$t_curl "; readers+="$t_reader "; with_covers+="$t_with_cover "
    bares+="$t_bare "; unboundeds+="$t_unbounded "
    worst_growth=$(echo "$growth" "$worst_growth" | awk '{print ($1>$2) ? $1 : $2}')
done

median_curl=$(median "$curls"); median_reader=$(median "$readers"); median_with_cover=$(median "$with_covers")
median_bare=$(median "$bares"); median_unbounded=$(median "$unboundeds")
ratio=$(echo "$median_reader $median_bare" | awk '{printf "%.2f", $1/$2}')
echo "medians: reader ${median_reader}s, bare QNetworkAccessManager writing through a QSaveFile with a 4 MB read buffer ${median_bare}s," \
     "ratio $ratio (goal: at most 1.2)"
echo "for reference: curl ${median_curl}s (reader/curl $(awk -v a="$median_reader" -v c="$median_curl" 'BEGIN { printf "%.2f", a / c }')," \
     "bare/curl $(awk -v a="$median_bare" -v c="$median_curl" 'BEGIN { printf "%.2f", a / c }')); bare without a read buffer" \
     "bound ${median_unbounded}s; reader with the cover ${median_with_cover}s"
echo "largest peak memory growth: ${worst_growth} MB (goal: below 32)"
awk -v r="$ratio" -v g="$worst_growth" 'BEGIN { exit !(r <= 1.2 && g < 32) }' || { echo "FAILED"; exit 1; }
echo "passed"
