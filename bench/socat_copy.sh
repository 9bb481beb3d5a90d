#!/bin/sh
# Baseline for bench_filetransfer: a plain socat copy of a file over loopback.
#   bench/socat_copy.sh FILE [PORT]
set -eu
file=$1
port=${2:-47001}
out=$(mktemp "${TMPDIR:-/tmp}/socat-copy.XXXXXX")
trap 'rm -f "$out"' EXIT
socat -u TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr OPEN:"$out",creat,trunc &
listener=$!
sleep 0.5
start=$(date +%s.%N)
socat -u OPEN:"$file" TCP:127.0.0.1:"$port"
wait "$listener"
end=$(date +%s.%N)
size=$(stat -c %s "$file")
cmp -s "$file" "$out" || { echo "copy differs" >&2; exit 1; }
awk -v s="$size" -v a="$start" -v b="$end" 'BEGIN { t = b - a; printf "socat: %d bytes in %.3f s: %.1f MB/s (%.1f MiB/s)\n", s, t, s / t / 1e6, s / t / 1048576 }'
