# Sourced by the dedserver benchmark scripts: sets root and build (the first
# argument, else the optimised build of scripts/run) and builds dedserver and
# the sample content there, configuring the build when it is missing.
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${VUMA_RUN_BUILD_DIR:-$root/build/release}}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  "$root/scripts/deps"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUMA_TESTS=OFF -DVUMA_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target dedserver vuma_content >/dev/null
