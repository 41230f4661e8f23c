#!/usr/bin/env bash
# Builds the message fuzz target with clang-14 and runs it for a while.
#   tests/fuzz/run.sh [seconds]   (default 60)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${FUZZ_OUT:-$root/build-fuzz}"
mkdir -p "$out/corpus"
clang++-14 -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$root/tests/fuzz/fuzz_msg.cpp" "$root/tests/fuzz/fuzz_stubs.cpp" \
  "$root"/core/huffman.cpp "$root"/core/huffman_msg.cpp "$root"/core/msg.cpp "$root"/core/msg_delta.cpp \
  -o "$out/fuzz_msg"
"$out/fuzz_msg" -max_total_time="${1:-60}" -max_len=4096 "$out/corpus"
