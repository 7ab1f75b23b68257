#!/usr/bin/env bash
# Downloads a 200 MB model-shaped file from a server on this machine, with our downloader and with
# the curl command, alternately, three times each, and prints both tools' times, their CPU time and
# the throughput ratio. Build first (from the repository root):
#
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLOWEN_BENCH=ON
#   cmake --build build --target bench_download
#   bench/model/run_download_bench.sh
#
# Goal: our throughput / curl's throughput >= 0.95 (best run of each). The file is 200,000,000
# bytes, within the small model's length tolerance, so our downloader's checks pass as they would
# for the real file. The server is the tests' loopback server; both tools write into the build
# folder. Every program is started with an argument vector; nothing goes through a shell string.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${PARLOWEN_BUILD:-$root/build}
data=$build/bench-data/download
rm -rf "$data"
mkdir -p "$data"
size=200000000
command -v curl >/dev/null || { echo "the curl command is needed for this comparison (Debian package curl)" >&2; exit 1; }

python3 "$root/tests/support/http_test_server.py" --log "$data/server.log" >"$data/port" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$data"' EXIT
for _ in $(seq 200); do
    [ -s "$data/port" ] && break
    sleep 0.05
done
port=$(head -n 1 "$data/port")
base="http://127.0.0.1:$port/size-$size/"
url="${base}ggml-small-q5_1.bin"

# Runs a command and prints "wall user system" in seconds; its output goes to /dev/null.
measure() {
    local out
    out=$(mktemp)
    /usr/bin/time -o "$out" -f "%e %U %S" "$@" >/dev/null
    cat "$out"
    rm -f "$out"
}

ours=() theirs=() ours_cpu=() theirs_cpu=()
for _ in 1 2 3; do
    rm -f "$data/curl.bin"
    read -r wall user sys < <(measure curl --silent --show-error --fail --noproxy '*' -o "$data/curl.bin" "$url")
    theirs+=("$wall")
    theirs_cpu+=("$(python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) + float(sys.argv[2])))' "$user" "$sys")")
    rm -rf "$data/ours"
    mkdir -p "$data/ours"
    read -r wall user sys < <(measure "$build/bench/model/bench_download" "$base" "$data/ours")
    ours+=("$wall")
    ours_cpu+=("$(python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) + float(sys.argv[2])))' "$user" "$sys")")
done
cmp -s "$data/curl.bin" "$data/ours/ggml-small-q5_1.bin" || { echo "the two downloads differ" >&2; exit 1; }

python3 - "$size" "${theirs[*]}" "${ours[*]}" "${theirs_cpu[*]}" "${ours_cpu[*]}" <<'PY'
import sys
size = int(sys.argv[1])
theirs, ours, theirs_cpu, ours_cpu = ([float(x) for x in a.split()] for a in sys.argv[2:6])
mb = size / 1e6
print(f"== download of {mb:.0f} MB from a loopback server, 3 runs each")
print("curl command:    wall " + " ".join(f"{t:.2f}" for t in theirs) + " s, CPU " +
      " ".join(f"{t:.2f}" for t in theirs_cpu) + f" s; best {mb / min(theirs):.0f} MB/s")
print("bench_download:  wall " + " ".join(f"{t:.2f}" for t in ours) + " s, CPU " +
      " ".join(f"{t:.2f}" for t in ours_cpu) + f" s; best {mb / min(ours):.0f} MB/s")
print(f"throughput ratio (ours / curl, best of 3): {min(theirs) / min(ours):.3f}   goal >= 0.95")
PY
