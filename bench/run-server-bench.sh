#!/usr/bin/env bash
# Lobby server against ngircd: the same load generator, the same number of
# clients and the same chat rate against zawameki-server and against ngIRCd
# (Debian's package), each on a throwaway configuration on a loopback port.
# Prints one table with both figures and their ratio, then the resident
# memory of each server idle and with all clients logged in.
#
#   bench/run-server-bench.sh [--clients N] [--rate LINES_PER_S] [--duration S] [--build DIR]
#
# Builds zawameki-server and loadgen in Release (default folder build-benchrel)
# and installs ngircd with apt when it is missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-benchrel
clients=200
rate=1
duration=10

while [ $# -gt 0 ]; do
    case $1 in
        --clients) clients=$2; shift 2 ;;
        --rate) rate=$2; shift 2 ;;
        --duration) duration=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
        *) echo "run-server-bench: unknown argument $1" >&2; exit 2 ;;
    esac
done
case $clients in ''|*[!0-9]*) echo "run-server-bench: --clients needs a number" >&2; exit 2 ;; esac
if [ "$clients" -lt 2 ] || [ "$clients" -gt 200 ]; then
    echo "run-server-bench: --clients must be 2 to 200 (the lobby server admits at most 200)" >&2
    exit 2
fi

# --- tools -------------------------------------------------------------------
ngircd_bin=$(command -v ngircd || true)
[ -z "$ngircd_bin" ] && [ -x /usr/sbin/ngircd ] && ngircd_bin=/usr/sbin/ngircd
if [ -z "$ngircd_bin" ]; then
    echo "ngircd is missing: installing it with apt"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends ngircd >/dev/null
    ngircd_bin=$(command -v ngircd || echo /usr/sbin/ngircd)
fi

echo "building zawameki-server and loadgen (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZW_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target zawameki-server loadgen -j2 >/dev/null
server_bin=$build/src/zawameki-server
loadgen_bin=$build/bench/loadgen/loadgen

# --- helpers -----------------------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/zw-serverbench.XXXXXX")
server_pid=""
cleanup() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

wait_listening() {   # port
    for _ in $(seq 1 100); do
        if ss -ltnH "sport = :$1" | grep -q .; then return 0; fi
        sleep 0.1
    done
    echo "run-server-bench: nothing listens on port $1" >&2
    return 1
}

rss_kib() {   # pid
    awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"
}

result_field() {   # "RESULT ..." line, key
    tr ' ' '\n' <<<"$1" | awk -F= -v k="$2" '$1 == k { print $2 }'
}

# Memory with all clients logged in: hold them while the server's RSS is read.
memory_with_clients() {   # mode port pid
    local ready=$work/ready-$1
    rm -f "$ready"
    "$loadgen_bin" --mode "$1" --port "$2" --clients "$clients" --hold --duration 60 \
        --ready-file "$ready" --prefix m >"$work/hold-$1.log" 2>&1 &
    local lg=$!
    for _ in $(seq 1 600); do
        [ -f "$ready" ] && break
        kill -0 "$lg" 2>/dev/null || break
        sleep 0.1
    done
    if [ -f "$ready" ]; then
        sleep 1
        rss_kib "$3"
    else
        echo "?"
    fi
    kill "$lg" 2>/dev/null || true
    wait "$lg" 2>/dev/null || true
}

run_load() {   # mode port
    "$loadgen_bin" --mode "$1" --port "$2" --clients "$clients" --rate "$rate" --duration "$duration" \
        >"$work/load-$1.log" 2>&1 || true
    grep '^RESULT' "$work/load-$1.log" | tail -1
}

stop_server() {
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
}

# --- zawameki-server ---------------------------------------------------------
zw_port=$(free_port)
mkdir -p "$work/zw"
printf '[Server]\r\nListenPort=%s\r\nMaxClients=200\r\n' "$zw_port" >"$work/zw/Zawameki.ini"
(cd "$work/zw" && exec "$server_bin" --port "$zw_port" --max-clients 200 >"$work/zw/server.log" 2>&1) &
server_pid=$!
wait_listening "$zw_port"
sleep 1
zw_idle=$(rss_kib "$server_pid")
zw_full=$(memory_with_clients lobby "$zw_port" "$server_pid")
sleep 1
echo "zawameki-server: $clients clients, $rate lines/s each, $duration s"
zw_result=$(run_load lobby "$zw_port")
grep -v '^RESULT' "$work/load-lobby.log" || true
stop_server

# --- ngircd ------------------------------------------------------------------
irc_port=$(free_port)
mkdir -p "$work/irc"
echo "throwaway benchmark server" >"$work/irc/motd"
cat >"$work/irc/ngircd.conf" <<EOF
[Global]
    Name = bench.zawameki.invalid
    Info = throwaway benchmark server
    Listen = 127.0.0.1
    Ports = $irc_port
    MotdFile = $work/irc/motd
    PidFile = $work/irc/ngircd.pid
[Limits]
    MaxConnections = 0
    MaxConnectionsIP = 0
    MaxJoins = 0
    MaxNickLength = 9
    MaxPenaltyTime = 0
    PingTimeout = 300
    PongTimeout = 60
[Options]
    DNS = no
    Ident = no
    PAM = no
    MorePrivacy = no
EOF
"$ngircd_bin" --nodaemon --config "$work/irc/ngircd.conf" >"$work/irc/server.log" 2>&1 &
server_pid=$!
wait_listening "$irc_port"
sleep 1
irc_idle=$(rss_kib "$server_pid")
irc_full=$(memory_with_clients irc "$irc_port" "$server_pid")
sleep 1
echo "ngircd: $clients clients, $rate lines/s each, $duration s"
irc_result=$(run_load irc "$irc_port")
grep -v '^RESULT' "$work/load-irc.log" || true
stop_server

# --- table -------------------------------------------------------------------
ratio() {   # a b: a / b
    awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0 || a == "" || a == "?") print "-"; else printf "%.2f", a / b }'
}
row() {   # label key
    local a b
    a=$(result_field "$zw_result" "$2")
    b=$(result_field "$irc_result" "$2")
    printf '| %-28s | %15s | %15s | %13s |\n' "$1" "${a:--}" "${b:--}" "$(ratio "$a" "$b")"
}
mrow() {   # label a b
    local a=$2 b=$3
    printf '| %-28s | %15s | %15s | %13s |\n' "$1" "$a" "$b" "$(ratio "$a" "$b")"
}

echo
echo "Server benchmark: $clients clients, $rate lines/s per client, $duration s, 127.0.0.1"
echo "$(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'); $(nproc) cores"
printf '| %-28s | %15s | %15s | %13s |\n' "figure" "zawameki-server" "ngircd" "zawameki/irc"
printf '|%s|%s|%s|%s|\n' "------------------------------" "-----------------" "-----------------" "---------------"
row "clients logged in" ready
row "login of all clients (s)" login_s
row "lines sent" sent
row "deliveries expected" expected
row "deliveries received" delivered
row "lines delivered per s" lines_per_s
row "latency p50 (ms)" p50_ms
row "latency p99 (ms)" p99_ms
row "latency max (ms)" max_ms
mrow "RSS idle (KiB)" "$zw_idle" "$irc_idle"
mrow "RSS, $clients logged in (KiB)" "$zw_full" "$irc_full"

ok_zw=$(result_field "$zw_result" ok)
ok_irc=$(result_field "$irc_result" ok)
if [ "$ok_zw" != 1 ] || [ "$ok_irc" != 1 ]; then
    echo "run-server-bench: a run did not complete (see the figures above)" >&2
    exit 1
fi
