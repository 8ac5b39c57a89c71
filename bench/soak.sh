#!/usr/bin/env bash
# Soak of the main window: N minutes against the simulated logger with polling and random
# writes, then M minutes of a 25.6 kB/s random flood into its port. Builds what is missing,
# runs offscreen, keeps the full output in a log and prints the summary.
#   bench/soak.sh [soak minutes = 30] [flood minutes = 10]
# BUILD_DIR picks the build folder (default build/ in the project root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
soak_min=${1:-30}
flood_min=${2:-10}
case "$soak_min$flood_min" in
*[!0-9]*) echo "usage: $0 [soak minutes] [flood minutes]" >&2; exit 64 ;;
esac

# Configure again in any case: the soak target exists only once bench/soak.cpp was seen.
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
else
    cmake -S "$root" -B "$build" >/dev/null
fi
# The soak target pulls in the simulator and the assets; make does nothing when up to date.
if ! out=$(cmake --build "$build" -j"${JOBS:-2}" --target soak 2>&1); then
    echo "$out" >&2
    exit 1
fi

log=${SOAK_LOG:-$build/soak-$(date +%Y%m%d-%H%M%S).log}
echo "soak: $soak_min min with the simulator, then $flood_min min flood; log in $log"
set +e
QT_QPA_PLATFORM=offscreen "$build/bin/soak" "$soak_min" "$flood_min" >"$log" 2>&1
rc=$?
set -e
# The figures of both phases, without the summary repeated.
sed -n '/^== summary/q;p' "$log" | grep -v '^QStandardPaths' || true
echo
sed -n '/^== summary/,$p' "$log"
case $rc in
0) ;;
2) echo "soak: some figure is out of its limit (see above)" ;;
*) echo "soak: the program failed (exit $rc); see $log" >&2 ;;
esac
exit $rc
