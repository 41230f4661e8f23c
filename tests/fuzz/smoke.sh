#!/usr/bin/env bash
# Builds every libFuzzer target and runs each for a few seconds from its
# seeds (each in a fresh corpus folder), several at once. Exits non-zero when
# a target does not build, does not start, or fails within its time; the log
# of each failed target is printed and the input that failed is kept in
# build/fuzz/smoke-crashes.
#   tests/fuzz/smoke.sh [seconds per target]   (default 4)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz}"
seconds="${1:-4}"
jobs="${JOBS:-$(nproc)}"

targets=()
for src in "$here"/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
"$here/build.sh" "$out" "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One target: its own folder and an empty corpus folder that the target
# seeds. On a loaded machine every input is slow: only one of more than two
# minutes is kept as slow.
crashes="$out/smoke-crashes"
mkdir -p "$crashes"
run_one() {
  local t="$1" dir="$work/$1"
  mkdir -p "$dir/corpus"
  if (cd "$dir" && "$out/bin/$t" -max_total_time="$seconds" -max_len=65536 -report_slow_units=120 \
        -artifact_prefix="$crashes/$t-" corpus) \
      >"$dir/log" 2>&1 && grep -q '^Done [0-9]* runs' "$dir/log"; then
    echo "fuzz smoke: $t ok ($(grep -o '^Done [0-9]* runs' "$dir/log" | cut -d' ' -f2) runs)"
  else
    echo "fuzz smoke: $t FAILED"
    touch "$dir/failed"
  fi
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$t" &
done
wait

status=0
for t in "${targets[@]}"; do
  if [ -e "$work/$t/failed" ]; then
    echo "== $t (last 60 lines of its log)"
    tail -n 60 "$work/$t/log"
    status=1
  fi
done
exit "$status"
