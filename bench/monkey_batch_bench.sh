#!/bin/sh
# The monkey's speed on the demo firmware, in processes as a batch runs it:
#   bench/monkey_batch_bench.sh [BUILD_DIR] [ROUNDS] [SEEDS] [EVENTS]
# Each round (default 3) runs the same batch (default seeds 1-8, 60 actions each, no
# application limit) once with --jobs 1 and once with --jobs 2, in turns so that the load
# of a shared machine falls on both alike. It prints the monkey events per second per core
# (from --jobs 1), the batch times, and the speed-up from 1 to 2 jobs: medians with their
# ranges, and the machine's load average before and after (other work on it slows the runs).
# It also prints what a seed costs besides its own emulation (the process's start, loading
# the machine, its snapshots and files, the batch's wait for it): the seconds per seed of a
# batch of one action each, run with --jobs 1.
set -e
BUILD=$(cd "${1:-build}" && pwd)
ROUNDS=${2:-3}
SEEDS=${3:-1-8}
EVENTS=${4:-60}
ROM="$BUILD/firmware/demo.rom"
[ -f "$ROM" ] || { echo "no demo firmware at $ROM: build first"; exit 1; }
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
cd "$OUT"
# A booted machine to start every seed from.
"$BUILD/tandemo" --headless --autosave 0 --rom "$ROM" --seconds 2 >/dev/null 2>&1

# "EVENTS SECONDS RUNS" of a batch's report: measure JOBS [ACTIONS].
measure() {
  "$BUILD/tandemo" --headless --rom "$ROM" --monkey-batch "$SEEDS" --events "${2:-$EVENTS}" \
    --jobs "$1" --report "report$1" >/dev/null 2>&1 || true
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print(r["events_sent"], r["seconds"], r["runs"])' \
    "report$1/report.json"
}

# Median and range of the numbers on standard input.
summary() {
  sort -g | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2;
    printf "%.2f (range %.2f to %.2f, %d runs)", m, v[1], v[NR], NR}'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
: > one; : > two; : > rate; : > ratio; : > fixed
i=0
while [ $i -lt "$ROUNDS" ]; do
  set -- $(measure 1); e1=$1; t1=$2
  set -- $(measure 2); t2=$2
  echo "$t1" >> one; echo "$t2" >> two
  awk -v e="$e1" -v t="$t1" 'BEGIN {printf "%f\n", e / t}' >> rate
  awk -v a="$t1" -v b="$t2" 'BEGIN {printf "%f\n", a / b}' >> ratio
  set -- $(measure 1 1)
  awk -v t="$2" -v n="$3" 'BEGIN {printf "%f\n", t / n}' >> fixed
  i=$((i + 1))
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
echo "batch of seeds $SEEDS, $EVENTS actions each ($e1 events)"
echo "monkey events per second per core: $(summary < rate)"
echo "batch seconds, 1 job:  $(summary < one)"
echo "batch seconds, 2 jobs: $(summary < two)"
echo "speed-up from 1 to 2 jobs: $(summary < ratio)"
echo "seconds per seed of one action (start, snapshots, files, waiting): $(summary < fixed)"
