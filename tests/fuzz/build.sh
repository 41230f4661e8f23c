#!/usr/bin/env bash
# Configures the libFuzzer tree with clang-14 and builds the named targets.
#   tests/fuzz/build.sh <build dir> <target>...
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:?usage: build.sh <build dir> <target>...}"
shift
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVUMA_FUZZ=ON \
  -DVUMA_BENCH=OFF -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$out" -j "${JOBS:-$(nproc)}" --target "$@"
