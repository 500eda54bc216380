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
set -e
CLIENT=$(cd "$(dirname "$0")" && pwd)/gdb_client.py
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-3}
[ $# -ge 2 ] && shift 2 || shift $#
OPTIONS="$*"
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

rates=""
for i in $(seq "$RUNS"); do
  rm -f pilot*.ram
  if [ -n "$GDB_CLIENT" ]; then
    line=$(python3 "$CLIENT" "$BUILD/tandemo" --headless --rom bench.rom --ram-size 1024 \
      --seconds 4 --gdb 0 $OPTIONS | grep executed)
  else
    line=$("$BUILD/tandemo" --headless --rom bench.rom --ram-size 1024 --seconds 4 $OPTIONS 2>&1 | grep executed)
  fi
  mips=$(echo "$line" | sed 's/.*, \([0-9.]*\) MIPS/\1/')
  set -- $(mailbox pilot1024.ram)
  want=$(./hostref "$1" | sed -n 's/.*hash=\([0-9a-f]*\).*/\1/p')
  [ "$2" = "$want" ] && check=ok || check="HASH MISMATCH (got $2, want $want)"
  echo "run $i: $line; $1 iterations, hash $check"
  rates="$rates $mips"
done
echo "$rates" | tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {
  m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2;
  printf "median %.1f M instructions/s over %d runs (range %.1f-%.1f)\n", m, NR, a[1], a[NR] }'

rm -f pilot*.ram
[ -z "$GDB_CLIENT" ] || exit 0
if ! command -v valgrind > /dev/null; then
  echo "callgrind: valgrind is not installed (apt-get install valgrind); host instructions not counted"
  exit 0
fi
valgrind --tool=callgrind --callgrind-out-file=cg.out --toggle-collect='*CpuRun*' \
  "$BUILD/tandemo" --headless --rom bench.rom --ram-size 1024 --seconds 4 > /dev/null 2> cg.log || true
executed=$(grep executed cg.log | sed 's/executed \([0-9]*\) .*/\1/')
collected=$(grep 'Collected' cg.log | sed 's/.*Collected : \([0-9]*\)/\1/')
echo "callgrind: $collected host instructions in CpuRun for $executed emulated instructions:" \
  "$(awk -v c="$collected" -v e="$executed" 'BEGIN { printf "%.1f", c / e }') per instruction"
