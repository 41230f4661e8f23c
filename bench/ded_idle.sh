#!/usr/bin/env bash
# Idle cost of a running dedserver with no players: CPU time, wake-ups and
# resident memory over a quiet period on the sample map.
#   bench/ded_idle.sh [build-dir] [seconds]
# The build directory defaults to the optimised one of scripts/run; the
# program and the sample content are built there when missing.
set -euo pipefail
seconds="${2:-10}"
source "$(dirname "$0")/ded_build.sh"

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Console lines go in through a pipe that stays open until the end.
mkfifo "$work/stdin"
mkdir -p "$work/home"
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 \
  "$build/bin/dedserver" +set fs_basepath "$build/content" +set fs_homepath "$work/home" +map rooms \
  <"$work/stdin" >"$work/out" 2>&1 &
pid=$!
exec 3>"$work/stdin"

echo "sv_running" >&3
for _ in $(seq 600); do
  grep -q '"sv_running" is:"1"' "$work/out" && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/out"; echo "ded_idle: dedserver ended early" >&2; exit 1; }
  sleep 0.1
done
grep -q '"sv_running" is:"1"' "$work/out" || { echo "ded_idle: the map did not load" >&2; exit 1; }
sleep 2  # past the first frames after the spawn

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/status"; }
hz="$(getconf CLK_TCK)"

t0="$(date +%s.%N)"; c0="$(ticks)"; s0="$(switches)"
sleep "$seconds"
t1="$(date +%s.%N)"; c1="$(ticks)"; s1="$(switches)"
rss="$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")"
hwm="$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")"

echo "quit" >&3
exec 3>&-
wait "$pid" || true
pid=""

awk -v c="$((c1 - c0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v s="$((s1 - s0))" -v rss="$rss" -v hwm="$hwm" \
  -v secs="$seconds" -v build="$build" 'BEGIN {
    elapsed = t1 - t0
    printf "dedserver idle on map rooms, no players, %d s (%s)\n", secs, build
    printf "  CPU:              %.2f %% of one core (%.2f s in %.2f s)\n", 100 * c / hz / elapsed, c / hz, elapsed
    printf "  wake-ups:         %.0f per second (voluntary context switches)\n", s / elapsed
    printf "  resident memory:  %.1f MB (peak %.1f MB)\n", rss / 1024, hwm / 1024
  }'
