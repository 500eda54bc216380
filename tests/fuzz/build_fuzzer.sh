#!/bin/sh
# Builds the fuzzers with clang, ASan and UBSan in build-fuzz/ and, when given a number of
# seconds, runs one of them on its seed corpus:
#   tests/fuzz/build_fuzzer.sh [SECONDS [command_line|gdb_packet|script]]
# (the debugger's command line by default; gdb_packet: the GDB server's packets; script:
# Lua scripts against the scripts' module).
set -e
cd "$(dirname "$0")/../.."
TARGET=${2:-command_line}
case "$TARGET" in
  command_line) SEEDS=tests/fuzz/seeds; DICT=tests/fuzz/commands.dict ;;
  gdb_packet) SEEDS=tests/fuzz/gdb_seeds; DICT=tests/fuzz/gdb_packets.dict ;;
  script) SEEDS=tests/fuzz/script_seeds; DICT=tests/fuzz/script.dict ;;
  *) echo "unknown fuzzer '$TARGET' (command_line, gdb_packet or script)" >&2; exit 2 ;;
esac
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTANDEMO_SANITIZE=ON -DTANDEMO_FUZZ=ON -DTANDEMO_GUI=OFF -DTANDEMO_FIRMWARE=OFF >/dev/null
cmake --build build-fuzz -j2 --target "${TARGET}_fuzzer"
if [ -n "$1" ]; then
  CORPUS=build-fuzz/corpus-$TARGET
  [ "$TARGET" = command_line ] && CORPUS=build-fuzz/corpus
  mkdir -p "$CORPUS"
  cp "$SEEDS"/* "$CORPUS"/ 2>/dev/null || true
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build-fuzz/${TARGET}_fuzzer" -max_total_time="$1" -max_len=4096 -timeout=10 \
      -rss_limit_mb=2048 -dict="$DICT" "$CORPUS"
fi
