#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) in build-fuzz and runs each for a bounded time, starting from
# the seeds in bench/fuzz/corpus. Prints one line per target; exits 1 when
# any target found a crash (the input is kept in build-fuzz/fuzz-artifacts).
#
#   bench/fuzz/run-fuzz.sh [seconds per target, default 60] [target ...]
#
# A found input is replayed with: build-fuzz/bench/fuzz/<target> <file>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-60}
[ $# -gt 0 ] && shift
case $seconds in ''|*[!0-9]*) echo "run-fuzz: the time per target must be a number of seconds" >&2; exit 2 ;; esac
all_targets="fuzz_message fuzz_handshake fuzz_ini fuzz_update_info fuzz_theme_color fuzz_theme_package fuzz_option"
targets=${*:-$all_targets}

cxx=$(command -v clang++ || command -v clang++-14 || true)
cc=$(command -v clang || command -v clang-14 || true)
if [ -z "$cxx" ] || [ -z "$cc" ]; then
    echo "run-fuzz: clang is needed (apt-get install clang)" >&2
    exit 2
fi

flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
echo "building fuzz targets with $cxx in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DZW_BUILD_TESTS=OFF -DZW_FUZZ=ON \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --target $targets -j2 >"$build/fuzz-build.log" 2>&1 || {
    tail -40 "$build/fuzz-build.log" >&2
    exit 1
}

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
printf '%-20s %8s %10s %8s  %s\n' target seconds runs corpus result
for t in $targets; do
    corpus=$build/fuzz-corpus/$t
    artifacts=$build/fuzz-artifacts/$t/
    mkdir -p "$corpus" "$artifacts"
    seeds=$here/corpus/$t
    [ -d "$seeds" ] || seeds=""
    log=$build/fuzz-$t.log
    status=0
    # shellcheck disable=SC2086
    "$build/bench/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" $seeds >"$log" 2>&1 || status=$?
    runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log" | tail -1)
    size=$(find "$corpus" -type f | wc -l)
    if [ "$status" -eq 0 ]; then
        result=clean
    else
        result="FAILED (exit $status, see $log)"
        failed=1
    fi
    printf '%-20s %8s %10s %8s  %s\n' "$t" "$seconds" "${runs:-?}" "$size" "$result"
done
exit $failed
