#!/bin/sh
# Builds the command-line fuzzer with clang, ASan and UBSan in build-fuzz/ and, when given a
# number of seconds, runs it on the seed corpus:
#   tests/fuzz/build_fuzzer.sh [SECONDS]
set -e
cd "$(dirname "$0")/../.."
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTANDEMO_SANITIZE=ON -DTANDEMO_FUZZ=ON -DTANDEMO_GUI=OFF -DTANDEMO_FIRMWARE=OFF >/dev/null
cmake --build build-fuzz -j2 --target command_line_fuzzer
if [ -n "$1" ]; then
  mkdir -p build-fuzz/corpus
  cp tests/fuzz/seeds/* build-fuzz/corpus/ 2>/dev/null || true
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    build-fuzz/command_line_fuzzer -max_total_time="$1" -max_len=4096 -timeout=10 \
      -rss_limit_mb=2048 -dict=tests/fuzz/commands.dict build-fuzz/corpus
fi
