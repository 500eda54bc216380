#!/bin/sh
# Measures the speed goal on the shared benchmark workload:
#   bench/measure_goal.sh [BUILD_DIR] [RUNS] [TANDEMO OPTIONS...]
# builds the workload ROM, runs `tandemo --headless --rom bench.rom --seconds 4` RUNS times
# (default 3) with the further options given (such as --serial pty), checks each run's hash
# against the native reference, prints the median and range of the emulated instructions
# per second, then counts the host instructions per emulated instruction inside CpuRun with
# callgrind.
# With GDB_CLIENT=1 each run has a GDB client attached that continues the device with no
# breakpoint set (bench/gdb_client.py), to compare with the runs without one.
# With BASELINE=path/to/another/tandemo each run of the build is paired with a run of that
# binary, the two taking turns (on a shared machine the load then falls on both alike);
# the baseline's median and range and the ratio of the two medians follow, and callgrind
# counts both.
set -e
CLIENT=$(cd "$(dirname "$0")" && pwd)/gdb_client.py
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-3}
[ $# -ge 2 ] && shift 2 || shift $#
OPTIONS="$*"
[ -z "$BASELINE" ] || BASELINE=$(cd "$(dirname "$BASELINE")" && pwd)/$(basename "$BASELINE")
SHARED=$(cd "$(dirname "$0")/../../shared" 2>/dev/null && pwd || true)
WORKLOAD=${TANDEMO_BENCH_WORKLOAD:-$SHARED/bench-workload}
[ -x "$WORKLOAD/build.sh" ] || [ -f "$WORKLOAD/build.sh" ] || { echo "no workload at $WORKLOAD"; exit 1; }
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
sh "$WORKLOAD/build.sh" "$OUT" >/dev/null
cd "$OUT"

# The mailbox at 0x10000400 of the RAM image (16-bit words, low byte first):
# 'PBEN', iterations, last result, hash. Prints "iterations hash" (hash in hex, as hostref).
mailbox() {
  python3 - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
def word(a): return struct.unpack_from('<H', d, a)[0]
def long(a): return (word(a) << 16) | word(a + 2)
magic, it, hsh = long(0x400), long(0x404), long(0x40C)
print(it, '%08x' % hsh if magic == 0x5042454E else 'no-mailbox')
PY
}

# One timed run: timed_run LABEL BINARY prints the label and the run's line, and leaves its
# rate in $mips.
timed_run() {
  label=$1
  binary=$2
  rm -f pilot*.ram
  if [ -n "$GDB_CLIENT" ]; then
    line=$(python3 "$CLIENT" "$binary" --headless --rom bench.rom --ram-size 1024 \
      --seconds 4 --gdb 0 $OPTIONS | grep executed)
  else
    line=$("$binary" --headless --rom bench.rom --ram-size 1024 --seconds 4 $OPTIONS 2>&1 | grep executed)
  fi
  mips=$(echo "$line" | sed 's/.*, \([0-9.]*\) MIPS/\1/')
  set -- $(mailbox pilot1024.ram)
  want=$(./hostref "$1" | sed -n 's/.*hash=\([0-9a-f]*\).*/\1/p')
  [ "$2" = "$want" ] && check=ok || check="HASH MISMATCH (got $2, want $want)"
  echo "$label: $line; $1 iterations, hash $check"
}

# Median and range of the rates given.
summary() {
  echo "$1" | tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {
    m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2;
    printf "median %.1f M instructions/s over %d runs (range %.1f-%.1f)\n", m, NR, a[1], a[NR] }'
}
median() { summary "$1" | sed 's/median \([0-9.]*\) .*/\1/'; }

rates=""
base_rates=""
for i in $(seq "$RUNS"); do
  # The baseline goes first on odd runs and second on even ones.
  if [ -n "$BASELINE" ] && [ $((i % 2)) -eq 1 ]; then
    timed_run "run $i, baseline" "$BASELINE"
    base_rates="$base_rates $mips"
  fi
  timed_run "run $i" "$BUILD/tandemo"
  rates="$rates $mips"
  if [ -n "$BASELINE" ] && [ $((i % 2)) -eq 0 ]; then
    timed_run "run $i, baseline" "$BASELINE"
    base_rates="$base_rates $mips"
  fi
done
summary "$rates"
if [ -n "$BASELINE" ]; then
  echo "baseline: $(summary "$base_rates")"
  awk -v a="$(median "$rates")" -v b="$(median "$base_rates")" \
    'BEGIN { printf "speed against the baseline: %.2fx (ratio of the medians)\n", a / b }'
  # The ratio within each pair of neighbouring runs, which shared load changes least.
  echo "$rates" "|" "$base_rates" | awk '{
    n = 0; for (i = 1; $i != "|"; ++i) a[++n] = $i
    for (j = 1; j <= n; ++j) r[j] = a[j] / $(i + j)
    for (j = 1; j <= n; ++j) for (k = j + 1; k <= n; ++k) if (r[k] < r[j]) { t = r[j]; r[j] = r[k]; r[k] = t }
    m = (n % 2) ? r[(n+1)/2] : (r[n/2] + r[n/2+1]) / 2
    printf "speed against the baseline, pair by pair: median %.2fx (range %.2f-%.2fx)\n", m, r[1], r[n] }'
fi

rm -f pilot*.ram
[ -z "$GDB_CLIENT" ] || exit 0
if ! command -v valgrind > /dev/null; then
  echo "callgrind: valgrind is not installed (apt-get install valgrind); host instructions not counted"
  exit 0
fi
# Host instructions per emulated instruction inside CpuRun, of one binary.
count() {
  valgrind --tool=callgrind --callgrind-out-file=cg.out --toggle-collect='*CpuRun*' \
    "$1" --headless --rom bench.rom --ram-size 1024 --seconds 4 > /dev/null 2> cg.log || true
  executed=$(grep executed cg.log | sed 's/executed \([0-9]*\) .*/\1/')
  collected=$(grep 'Collected' cg.log | sed 's/.*Collected : \([0-9]*\)/\1/')
  echo "$collected host instructions in CpuRun for $executed emulated instructions:" \
    "$(awk -v c="$collected" -v e="$executed" 'BEGIN { printf "%.1f", c / e }') per instruction"
}
echo "callgrind: $(count "$BUILD/tandemo")"
[ -z "$BASELINE" ] || echo "callgrind, baseline: $(count "$BASELINE")"
