#!/usr/bin/env bash
# Start-up cost of dedserver: the process from start to quit without a map,
# and from start to the sample map running (the map loaded and the first
# frame run), medians of repeated runs, wall and CPU time. The difference of
# the two is the map's own load.
#   bench/ded_start.sh [build-dir] [runs]
# The build directory defaults to the optimised one of scripts/run; the
# program and the sample content are built there when missing.
set -euo pipefail
runs="${2:-21}"
source "$(dirname "$0")/ded_build.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$build" "$work" "$runs" <<'PY'
import os, resource, statistics, subprocess, sys, time
build, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
env["SDL_VIDEODRIVER"] = "dummy"
base = [build + "/bin/dedserver", "+set", "fs_basepath", build + "/content", "+set", "fs_homepath", work]
cases = {"start and quit": ["+quit"], "start to the map running": ["+map", "rooms", "+quit"]}
results = {name: ([], []) for name in cases}
for _ in range(runs):  # interleaved, so load changes hit both alike
    for name, args in cases.items():
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.perf_counter()
        subprocess.run(base + args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        wall = time.perf_counter() - t0
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        results[name][0].append(wall * 1000)
        results[name][1].append(cpu * 1000)
print(f"dedserver start-up, median of {runs} runs ({build})")
for name, (wall, cpu) in results.items():
    print(f"  {name:26s} wall {statistics.median(wall):6.1f} ms   CPU {statistics.median(cpu):6.1f} ms")
mw = statistics.median(results["start to the map running"][0]) - statistics.median(results["start and quit"][0])
mc = statistics.median(results["start to the map running"][1]) - statistics.median(results["start and quit"][1])
print(f"  {'the map (difference)':26s} wall {mw:6.1f} ms   CPU {mc:6.1f} ms")
PY
