#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 and runs one for a while.
#   tests/fuzz/run.sh <target> [seconds]   (target: fuzz_msg, ...; default 60 s)
# Crashes are written to build/fuzz/<target>-crashes; the corpus grows in
# build/fuzz/<target>-corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz}"
target="${1:?usage: run.sh <target> [seconds]}"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVUMA_FUZZ=ON \
  -DVUMA_BENCH=OFF -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$out" -j "$(nproc)" --target "$target"
mkdir -p "$out/$target-corpus" "$out/$target-crashes"
cd "$out"
"$out/bin/$target" -max_total_time="${2:-60}" -max_len=65536 -artifact_prefix="$out/$target-crashes/" \
  "$out/$target-corpus"
