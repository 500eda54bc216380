#!/bin/sh
# Builds the libFuzzer programs (clang, ASan and UBSan) in build-fuzz/, makes their seed
# corpora with the program itself, and runs each for SECONDS in turn; at the end one line
# per target gives the inputs run and the findings (kept in build-fuzz/findings-TARGET/).
#   tests/fuzz/run_fuzzers.sh SECONDS [TARGET...]      (make fuzz SECONDS=N)
# The exit status is 1 when anything was found.
set -e
cd "$(dirname "$0")/../.."
TIME=${1:-60}
[ $# -gt 0 ] && shift
ALL="command_line gdb_packet snapshot input_script database_file settings serial_target gdb_address
     script"
ALL=$(echo $ALL)  # one line: the check below looks for " NAME "
TARGETS=${*:-$ALL}
BUILD=${FUZZ_BUILD:-build-fuzz}
for t in $TARGETS; do
  case " $ALL " in *" $t "*) ;; *) echo "unknown fuzzer '$t' (one of: $ALL)" >&2; exit 2 ;; esac
done

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTANDEMO_SANITIZE=ON -DTANDEMO_FUZZ=ON -DTANDEMO_GUI=OFF -DTANDEMO_FIRMWARE=ON >/dev/null
cmake --build "$BUILD" -j "${JOBS:-2}" --target fuzzers
BUILD=$(cd "$BUILD" && pwd)
TANDEMO=$BUILD/tandemo
DEMO_ROM=$BUILD/firmware/demo.rom
WORK=$(mktemp -d /tmp/tandemo-fuzz-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The program's runs below keep their settings, RAM images and snapshots in $WORK.
tandemo() { (cd "$WORK" && XDG_CONFIG_HOME="$WORK" "$TANDEMO" --headless --autosave 0 "$@" \
               >>"$WORK/seeds.log" 2>&1) || echo "  (a seed run failed: tandemo $*)"; }

# Fills the corpus folder $2 of target $1 with its seeds.
make_seeds() {
  case "$1" in
    command_line) cp tests/fuzz/seeds/* "$2"/ ;;
    gdb_packet) cp tests/fuzz/gdb_seeds/* "$2"/ ;;
    script) cp tests/fuzz/script_seeds/* examples/scripts/*.lua "$2"/ ;;
    snapshot)
      TANDEMO_FUZZ_SEEDS="$WORK" "$BUILD/snapshot_fuzzer" >/dev/null 2>&1
      tandemo --rom tiny.rom --ram-size 16 --seconds 0.2 --save-state "$2/run.snap" ;;
    input_script)
      # (a recorded script's start snapshot stays behind in $WORK)
      tandemo --rom tiny.rom --ram-size 16 --seconds 0.2 --record "$WORK/quiet.script"
      if [ -f "$DEMO_ROM" ]; then
        tandemo --rom "$DEMO_ROM" --monkey 7 --events 40 --seconds 30 --record "$WORK/monkey.script"
      fi
      cp "$WORK"/*.script "$2"/ ;;
    database_file)
      TANDEMO_FUZZ_SEEDS="$2" "$BUILD/database_file_fuzzer" >/dev/null 2>&1
      if [ -f "$DEMO_ROM" ]; then
        cp "$BUILD/firmware/hello.prc" "$2"/
        mkdir -p "$WORK/backup"
        tandemo --rom "$DEMO_ROM" --install "$BUILD/firmware/hello.prc" --backup "$WORK/backup"
        cp "$WORK"/backup/* "$2"/ 2>/dev/null || true
      fi ;;
    settings) TANDEMO_FUZZ_SEEDS="$2" "$BUILD/settings_fuzzer" >/dev/null 2>&1 ;;
    serial_target)
      for v in None COM2 pty tcp:localhost:4000 listen:4000 'listen:[::1]:0' /dev/ttyUSB0; do
        printf '%s' "$v" >"$2/$(printf '%s' "$v" | tr -c 'A-Za-z0-9' _)"
      done ;;
    gdb_address)
      for v in 2159 127.0.0.1:0 '[::1]:2159' localhost:65535; do
        printf '%s' "$v" >"$2/$(printf '%s' "$v" | tr -c 'A-Za-z0-9' _)"
      done ;;
  esac
}

# Per target: the longest input and the dictionary.
options() {
  case "$1" in
    command_line) echo "-max_len=4096 -dict=tests/fuzz/commands.dict" ;;
    gdb_packet) echo "-max_len=4096 -dict=tests/fuzz/gdb_packets.dict" ;;
    script) echo "-max_len=4096 -dict=tests/fuzz/script.dict" ;;
    snapshot) echo "-max_len=65536" ;;
    database_file) echo "-max_len=65536" ;;
    settings) echo "-max_len=8192" ;;
    *) echo "-max_len=4096" ;;
  esac
}

SUMMARY=""
FOUND=0
for t in $TARGETS; do
  corpus=$BUILD/corpus-$t
  findings=$BUILD/findings-$t
  mkdir -p "$corpus" "$findings"
  make_seeds "$t" "$corpus"
  before=$(ls "$findings" | wc -l)
  echo "== $t: $TIME s on $(ls "$corpus" | wc -l) inputs"
  # shellcheck disable=SC2046
  "$BUILD/${t}_fuzzer" -max_total_time="$TIME" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" $(options "$t") "$corpus" \
    >"$BUILD/fuzz-$t.log" 2>&1 || true
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$BUILD/fuzz-$t.log" | tail -1)
  [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$BUILD/fuzz-$t.log" | tail -1 | tr -d '#')
  found=$(( $(ls "$findings" | wc -l) - before ))
  FOUND=$((FOUND + found))
  line="$t: ${runs:-0} inputs in $TIME s ($(( ${runs:-0} / TIME )) a second), $found findings"
  [ "$found" -gt 0 ] && line="$line (see $findings and $BUILD/fuzz-$t.log)"
  echo "$line"
  SUMMARY="$SUMMARY$line
"
done
echo "== summary"
printf '%s' "$SUMMARY"
[ "$FOUND" -eq 0 ]
