#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated logger and the tool beside it.
# Pass --no-sim to start the tool alone (for a real logger on a real port).
set -euo pipefail
cd "$(dirname "$0")/.."
# Before anything is installed or built: without a display the tool cannot start.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" = "" ]; then
    echo "No display: this is a desktop program and needs a graphical session (DISPLAY or WAYLAND_DISPLAY)." >&2
    echo "Run this command from a desktop terminal, or try it headless with: xvfb-run -a scripts/run.sh" >&2
    exit 1
fi
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"

sim_pid=""
# The simulator we started ends before we do, so that its link is gone (or left to another
# simulator) when the next run starts.
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=""
    fi
}
trap cleanup EXIT INT TERM
if [ "${1:-}" != "--no-sim" ] && [ -x build/bin/quorvel-sim ]; then
    link=/tmp/quorvel-sim
    build/bin/quorvel-sim --link "$link" &
    sim_pid=$!
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    echo
    echo "Simulated logger running. In the tool, choose it in the port box (端口) or type: $link"
    echo "then click 连接端口 and 连接Quorvel."
    echo
fi
build/bin/quorvel-config
