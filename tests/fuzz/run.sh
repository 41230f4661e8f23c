#!/usr/bin/env bash
# Builds a libFuzzer target with clang-14 and runs it for a while.
#   tests/fuzz/run.sh <target> [seconds]   (target: fuzz_msg, ...; default 60 s)
# Crashes are written to build/fuzz/<target>-crashes; the corpus grows in
# build/fuzz/<target>-corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz}"
target="${1:?usage: run.sh <target> [seconds]}"
"$root/tests/fuzz/build.sh" "$out" "$target"
mkdir -p "$out/$target-corpus" "$out/$target-crashes"
cd "$out"
"$out/bin/$target" -max_total_time="${2:-60}" -max_len=65536 -artifact_prefix="$out/$target-crashes/" \
  "$out/$target-corpus"
