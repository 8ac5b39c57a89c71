#!/usr/bin/env bash
# How soon the window answers while the receive log is flooded, without a pty writer or
# CuteCom: bench_rxlog's window on an Xvfb of its own, asked every 13 ms by the xping of a
# bench/perf.sh run (its helpers/ folder), beside that run's idle control client xidle.
#
#   bench/rxlog_ping.sh HELPERS BENCH_RXLOG [bytes/s] [text|hex] [rounds]
#
# Each round floods for 40 s and asks for 30 of them; prints per round the answers, how many
# took over 10 ms (the control too), and the median, p99 and longest answer.
set -euo pipefail
HELP=$1 EXE=$2 RATE=${3:-11520} VIEW=${4:-text} ROUNDS=${5:-1}
OUT=$(mktemp -d /tmp/quorvel-rxping.XXXXXX)
DISPLAY_NO=
for n in $(seq 80 98); do [ -e "/tmp/.X$n-lock" ] || { DISPLAY_NO=:$n; break; }; done
[ -n "$DISPLAY_NO" ] || { echo "rxlog_ping.sh: no free display number" >&2; exit 1; }
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

Xvfb "$DISPLAY_NO" -screen 0 1280x1024x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
PIDS+=("$!")
export DISPLAY=$DISPLAY_NO QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"$HELP/xidle" >"$OUT/xidle.txt" 2>&1 &
PIDS+=("$!")
for _ in $(seq 50); do CONTROL=$(xdotool search --name xidle | head -1) && [ -n "$CONTROL" ] && break; sleep 0.1; done

for r in $(seq "$ROUNDS"); do
    "$EXE" "$RATE" 40 "$VIEW" >"$OUT/bench-$r.txt" 2>&1 &
    bench=$!
    PIDS+=("$bench")
    win=
    for _ in $(seq 100); do win=$(xdotool search --onlyvisible --name Quorvel | head -1) && [ -n "$win" ] && break; sleep 0.1; done
    sleep 3 # the first paints of the window are over
    "$HELP/xping" "$win" "$CONTROL" 30 13 >"$OUT/ping-$r.txt" 2>"$OUT/ping-$r.err"
    wait "$bench"
    sort -n "$OUT/ping-$r.txt" | awk -v r="$r" '{a[NR] = $1; if ($1 > 10000) s++; if ($1 > 10000 && $2 > 10000) c++}
        END {printf "round %d: %d answers, %d over 10 ms (%d with the control too), median %.2f ms, p99 %.2f ms, longest %.2f ms\n",
             r, NR, s, c, a[int((NR + 1) / 2)] / 1000, a[int(NR * 0.99)] / 1000, a[NR] / 1000}'
done
echo "raw outputs: $OUT"
