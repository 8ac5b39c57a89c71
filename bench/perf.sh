#!/usr/bin/env bash
# Measures the figures of the budget in docs/PERFORMANCE.md: our offscreen benchmarks, then
# quorvel-config and CuteCom (the peer, Debian package cutecom) side by side under Xvfb, and
# prints the budget table with this run's figures.
#
#   bench/perf.sh [seconds]        seconds of each CPU window (default 60)
#
# PARTS: which parts run, of "offscreen startup idle poll floods soak" (default all).
# STARTS (5) start-ups per program; POLLS (3) polling windows; floods: ROUNDS (3) of FLOOD_SECS
# (20) s at each of RATES ("11520 25600 102400" B/s) for each of PROGS ("quorvel-text
# quorvel-hex cutecom"); SOAK_SECS (180) s at the highest rate for the RSS over time.
# BUILD (build folder, default <root>/build), SKIP_BUILD=1 (use what is built).
# Needs: cmake, a C compiler, libx11-dev, python3, Xvfb, xdotool, cutecom.
# Everything it starts is ended by pid when it stops; raw outputs stay in the folder it prints.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
BIN=$BUILD/bin
SECS=${1:-60}
STARTS=${STARTS:-5}
POLLS=${POLLS:-3}
FLOOD_SECS=${FLOOD_SECS:-20}
ROUNDS=${ROUNDS:-3}
RATES=${RATES:-"11520 25600 102400"}
PROGS=${PROGS:-"quorvel-text quorvel-hex cutecom"}
SOAK_SECS=${SOAK_SECS:-180}
PARTS=" ${PARTS:-offscreen startup idle poll floods soak} "
OUT=$(mktemp -d /tmp/quorvel-perf.XXXXXX)
RES=$OUT/results.txt
HZ=$(getconf CLK_TCK)
QTITLE='Quorvel参数配置工具'
CTITLE='CuteCom - Default'
FEED="python3 $ROOT/bench/xvfb/feed.py"

for tool in cmake cc python3 Xvfb xdotool cutecom; do
    command -v "$tool" >/dev/null || { echo "perf.sh: $tool is missing (apt-get install cmake gcc python3 xvfb xdotool cutecom)" >&2; exit 1; }
done

PIDS=()
# Only pids of this shell's own jobs that are still running are ended.
cleanup() {
    local p ours
    ours=" $(jobs -pr | tr '\n' ' ') "
    for p in "${PIDS[@]}"; do
        [[ $ours == *" $p "* ]] && kill "$p" 2>/dev/null
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

log() { printf '== %s\n' "$*" >&2; }
want() { [[ $PARTS == *" $1 "* ]]; }
put() { echo "$*" >>"$RES"; } # KEY VALUE...: one figure's samples

# ---------------------------------------------------------------- build
if [ "${SKIP_BUILD:-0}" != 1 ]; then
    log "building (RelWithDebInfo, -j2) in $BUILD"
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_BENCH=ON >"$OUT/build.log" 2>&1
    cmake --build "$BUILD" -j2 --target bench_decode bench_startup bench_link bench_trend bench_cli \
        quorvel-config quorvel-sim perf_waitmap perf_ptymodem >>"$OUT/build.log" 2>&1 ||
        { tail -30 "$OUT/build.log"; exit 1; }
fi
for f in "$BIN/perf_waitmap" "$BUILD/bench/libperf_ptymodem.so"; do
    [ -e "$f" ] || { echo "perf.sh: $f is missing (libx11-dev, then build perf_waitmap perf_ptymodem)" >&2; exit 1; }
done
PTYMODEM=$BUILD/bench/libperf_ptymodem.so

{
    echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
    echo "tree: $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null)$(git -C "$ROOT" diff --quiet HEAD 2>/dev/null || echo ' + uncommitted changes'), $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD/CMakeCache.txt")"
    echo "Qt $(dpkg-query -W -f '${Version}' libqt6core6 2>/dev/null); CuteCom $(dpkg-query -W -f '${Version}' cutecom) on Qt $(dpkg-query -W -f '${Version}' libqt5core5a 2>/dev/null)"
    echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$OUT/machine.txt" >&2

# ---------------------------------------------------------------- offscreen
if want offscreen; then
    export QT_QPA_PLATFORM=offscreen
    log "bench_decode, bench_startup, bench_link, bench_trend, bench_cli"
    "$BIN/bench_decode" --benchmark_out="$OUT/decode.json" --benchmark_out_format=json >"$OUT/bench_decode.txt" 2>&1
    "$BIN/bench_startup" "$SECS" >"$OUT/bench_startup.txt" 2>&1
    for _ in 1 2 3; do "$BIN/bench_startup" --first-reading; done >"$OUT/first_reading.txt" 2>&1
    "$BIN/bench_link" "$SECS" >"$OUT/bench_link.txt" 2>&1
    "$BIN/bench_trend" 120 >"$OUT/bench_trend.txt" 2>&1
    "$BIN/bench_cli" 3 >"$OUT/bench_cli.txt" 2>&1 || log "bench_cli failed: see $OUT/bench_cli.txt"
    unset QT_QPA_PLATFORM
    python3 - "$OUT/decode.json" >>"$RES" <<'EOF'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"] == "BM_ReceiveSensorReply":
        print("receive_us %.1f" % (b["cpu_time"] / 1000 if b["time_unit"] == "ns" else b["cpu_time"]))
EOF
    put first_reading "$(sed -n 's/^start-up to the first sensor reading shown: \([0-9]*\) ms/\1/p' "$OUT/first_reading.txt" | paste -sd' ')"
    put pause_pct "$(sed -n 's/^PauseMs(5000): .*(\([0-9.]*\)% of a core)/\1/p' "$OUT/bench_link.txt")"
    put trend_update "$(sed -n 's/^update (append.*: median \([0-9.]*\) ms.*/\1/p' "$OUT/bench_trend.txt")"
    put trend_redraw "$(sed -n 's/^redraw .*: median \([0-9.]*\) ms.*/\1/p' "$OUT/bench_trend.txt")"
    put trend_mb "$(sed -n 's/^history: .*, \([0-9.]*\) MB held.*/\1/p' "$OUT/bench_trend.txt")"
    put cli_apply "$(sed -n 's/^ *quorvel-cli profile apply, pty.* \([0-9.]*\) ms .*/\1/p' "$OUT/bench_cli.txt")"
    put cli_paced "$(sed -n 's/^ *same plan through the client on a 9600-baud paced line *\([0-9.]*\) ms.*/\1/p' "$OUT/bench_cli.txt")"
    put window_apply "$(sed -n 's/^ *window 载入配置 (its exchanges, polling on), measured *\([0-9.]*\) ms.*/\1/p' "$OUT/bench_cli.txt")"
fi

# ---------------------------------------------------------------- Xvfb
# shellcheck disable=SC2086 # the fields of stat are split on purpose
cpu_ticks() { local s; s=$(<"/proc/$1/stat"); s=${s##*) }; set -- $s; echo $((${12} + ${13})); }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# cpu_window PID SECS: sets CPU_S (user + system time of all its threads) and CPU_PCT (of a core).
cpu_window() {
    local p0 t0 p1 t1
    p0=$(cpu_ticks "$1"); t0=$EPOCHREALTIME
    sleep "$2"
    p1=$(cpu_ticks "$1"); t1=$EPOCHREALTIME
    CPU_S=$(awk -v d=$((p1 - p0)) -v hz="$HZ" 'BEGIN {printf "%.2f", d / hz}')
    CPU_PCT=$(awk -v d=$((p1 - p0)) -v hz="$HZ" -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", 100 * d / hz / (b - a)}')
}

# start_mapped TITLE CMD...: starts CMD, sets APP (its pid), MAP_MS (ms from just before the
# start to the MapNotify of its window) and MAP_CPU (ms its threads were on a core by then).
start_mapped() {
    local title=$1 try f t0 t1 wp
    shift
    for try in 1 2 3; do
        f=$(mktemp "$OUT/map.XXXXXX")
        "$BIN/perf_waitmap" "$title" >"$f" &
        wp=$!
        until grep -q ready "$f"; do kill -0 "$wp" 2>/dev/null || break; sleep 0.01; done
        t0=$EPOCHREALTIME
        "$@" >>"$OUT/programs.log" 2>&1 &
        APP=$!
        PIDS+=("$APP")
        wait "$wp" || true
        read -r t1 us < <(sed -n 's/^mapped //p' "$f") || true
        if [ -n "${t1:-}" ]; then
            MAP_MS=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.0f", (b - a) * 1000}')
            MAP_CPU=$(awk -v u="$us" 'BEGIN {printf "%.1f", u / 1000}')
            return 0
        fi
        echo "perf.sh: no window of $1 within 30 s (try $try)" >&2
        stop_pid "$APP"
    done
    exit 1
}

stop_pid() {
    local keep=() p
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    for p in "${PIDS[@]}"; do [ "$p" != "$1" ] && keep+=("$p"); done
    PIDS=("${keep[@]}")
    sleep 1 # Xvfb refuses a new client now and then right after one went away
}

wait_file() { # the pty writer prints its slave's path first
    for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.05; done
    echo "perf.sh: no pty from the writer: $(cat "$1")" >&2
    exit 1
}

window_of() { xdotool search --onlyvisible --name "$1" | head -1; }

wait_fd() { # PID PATH: waits up to 5 s until PID holds PATH open
    local fd
    for _ in $(seq 50); do
        for fd in /proc/"$1"/fd/*; do
            [ "$(readlink "$fd" 2>/dev/null)" = "$2" ] && return 0
        done
        sleep 0.1
    done
    return 1
}

# Our window has no command-line options: type the port (and speed) and click 连接端口 (and
# 连接Quorvel), at window-relative positions.
quorvel_connect() { # PID PORT [BAUD] [logger]
    local w
    w=$(window_of "$QTITLE")
    xdotool windowfocus --sync "$w"
    xdotool mousemove --window "$w" 115 139 click --repeat 3 1 key ctrl+a type --delay 5 "$2"
    if [ -n "${3:-}" ]; then
        xdotool mousemove --window "$w" 115 164 click --repeat 3 1 key ctrl+a type --delay 5 "$3"
    fi
    xdotool mousemove --window "$w" 117 192 click 1
    case $2 in
    *://*) # a network address: the simulator notes the client
        for _ in $(seq 50); do grep -q "client .* connected" "$OUT/sim_tcp.log" && break; sleep 0.1; done
        grep -q "client .* connected" "$OUT/sim_tcp.log" || { echo "perf.sh: quorvel-config did not connect to $2" >&2; exit 1; } ;;
    *) wait_fd "$1" "$(readlink -f "$2")" || { echo "perf.sh: quorvel-config did not open $2" >&2; exit 1; } ;;
    esac
    if [ "${4:-}" = logger ]; then
        sleep 1
        xdotool mousemove --window "$w" 102 221 click 1
    fi
}

# The port-debug page (its text log, or for hex the 十六进制 switch), then the pointer away.
quorvel_show_log() { # VIEW
    local w
    w=$(window_of "$QTITLE")
    sleep 2 # the system read finds no logger; then the pages are enabled
    xdotool mousemove --window "$w" 357 135 click 1
    if [ "$1" = hex ]; then
        sleep 0.3
        xdotool mousemove --window "$w" 642 400 click 1
    fi
    xdotool mousemove --window "$w" 600 30
}

# CuteCom on the pty PTS at 256000 baud, with the modem-line shim; its Open button.
cutecom_open() { # PTS
    sed -i "s|^1\\\\Device=.*|1\\\\Device=$1|; s|^1\\\\BaudRate=.*|1\\\\BaudRate=256000|" "$CCONF"
    start_mapped "$CTITLE" env LD_PRELOAD="$PTYMODEM" cutecom -s Default
    xdotool windowfocus --sync "$(window_of "$CTITLE")" key --clearmodifiers alt+o
    wait_fd "$APP" "$1" || { echo "perf.sh: CuteCom did not open $1" >&2; exit 1; }
    sleep 2
}

# A pty writer in DIR (go/stop files); sets PTS.
feeder() { # DIR RATE
    mkdir -p "$1"
    rm -f "$1/go" "$1/stop"
    $FEED "$1/go" "$1/stop" "$2" >"$1/feed.txt" 2>&1 &
    PIDS+=("$!")
    FEEDER=$!
    wait_file "$1/feed.txt"
    PTS=$(head -1 "$1/feed.txt")
}

if want startup || want idle || want poll || want floods || want soak; then
    DISP=99
    while [ -e "/tmp/.X11-unix/X$DISP" ] || [ -e "/tmp/.X$DISP-lock" ]; do DISP=$((DISP + 1)); done
    export DISPLAY=:$DISP
    Xvfb ":$DISP" -screen 0 1280x1024x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
    PIDS+=("$!")
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$DISP" ] && break; sleep 0.1; done
    # A private HOME: CuteCom writes ~/.config/CuteCom/CuteCom5.conf, our window its last port.
    export HOME=$OUT/home XDG_RUNTIME_DIR=$OUT/run
    unset XDG_CONFIG_HOME
    mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
    CCONF=$HOME/.config/CuteCom/CuteCom5.conf
    # One start of each warms the caches, and CuteCom writes its default configuration.
    start_mapped "$QTITLE" "$BIN/quorvel-config"; stop_pid "$APP"
    start_mapped "$CTITLE" cutecom; sleep 2; stop_pid "$APP"
    grep -q '^1\\Device=' "$CCONF" && grep -q '^1\\BaudRate=' "$CCONF" ||
        { echo "perf.sh: no 1\\Device / 1\\BaudRate in $CCONF" >&2; exit 1; }
fi

if want startup; then
    log "start-up to the mapped window, $STARTS rounds, the programs in turn"
    Q="" C="" QC="" CC=""
    for _ in $(seq "$STARTS"); do
        start_mapped "$QTITLE" "$BIN/quorvel-config"; Q+=" $MAP_MS"; QC+=" $MAP_CPU"; stop_pid "$APP"
        start_mapped "$CTITLE" cutecom; C+=" $MAP_MS"; CC+=" $MAP_CPU"; stop_pid "$APP"
    done
    put startup.quorvel "$Q"; put startup.cutecom "$C"
    put startup_cpu.quorvel "$QC"; put startup_cpu.cutecom "$CC"
fi

if want idle; then
    log "idle, port closed, $SECS s each"
    start_mapped "$QTITLE" "$BIN/quorvel-config"
    sleep 5
    put rss_idle.quorvel "$(rss_kb "$APP")"
    cpu_window "$APP" "$SECS"; put idle_cpu.quorvel "$CPU_PCT"
    stop_pid "$APP"
    start_mapped "$CTITLE" cutecom
    sleep 5
    put rss_idle.cutecom "$(rss_kb "$APP")"
    cpu_window "$APP" "$SECS"; put idle_cpu.cutecom "$CPU_PCT"
    stop_pid "$APP"
fi

if want poll; then
    log "polling the simulator once a second on the 系统 page, $POLLS x $SECS s"
    "$BIN/quorvel-sim" --link "$OUT/logger" --seed 1 >"$OUT/sim.log" 2>&1 &
    SIM=$!
    PIDS+=("$SIM")
    for _ in $(seq 100); do [ -e "$OUT/logger" ] && break; sleep 0.05; done
    start_mapped "$QTITLE" "$BIN/quorvel-config"
    sleep 1
    quorvel_connect "$APP" "$OUT/logger" "" logger
    sleep 5 # the system block first; then the sensor block once a second
    P=""
    for _ in $(seq "$POLLS"); do cpu_window "$APP" "$SECS"; P+=" $CPU_PCT"; done
    put poll_cpu.quorvel "$P"
    put rss_poll.quorvel "$(rss_kb "$APP")"
    stop_pid "$APP"; stop_pid "$SIM"

    log "the same over TCP on the loopback, $POLLS x $SECS s"
    "$BIN/quorvel-sim" --tcp 127.0.0.1:0 --seed 1 --log >"$OUT/sim_tcp.log" 2>&1 &
    SIM=$!
    PIDS+=("$SIM")
    ADDR=""
    for _ in $(seq 100); do
        ADDR=$(sed -n 's/^port: \(tcp:.*\)/\1/p' "$OUT/sim_tcp.log" | head -1)
        [ -n "$ADDR" ] && break
        sleep 0.05
    done
    start_mapped "$QTITLE" "$BIN/quorvel-config"
    sleep 1
    quorvel_connect "$APP" "$ADDR" "" logger
    sleep 5
    P=""
    for _ in $(seq "$POLLS"); do cpu_window "$APP" "$SECS"; P+=" $CPU_PCT"; done
    put poll_cpu_tcp.quorvel "$P"
    stop_pid "$APP"; stop_pid "$SIM"
fi

# Each program with its traffic view on screen: our port-debug page (text log or hex view),
# CuteCom's output view. Per rate one start and one pty, then ROUNDS floods; the CPU of the
# whole process in each flood, the RSS after it.
if want floods; then
    for rate in $RATES; do
        for prog in $PROGS; do
            d=$OUT/flood-$prog-$rate
            feeder "$d" "$rate"
            log "$prog on screen at $rate B/s, $ROUNDS x $FLOOD_SECS s"
            if [ "$prog" = cutecom ]; then
                cutecom_open "$PTS"
            else
                start_mapped "$QTITLE" "$BIN/quorvel-config"
                sleep 1
                quorvel_connect "$APP" "$PTS" 256000 logger
                quorvel_show_log "${prog#quorvel-}"
                sleep 1
            fi
            S="" M=""
            for _ in $(seq "$ROUNDS"); do
                rm -f "$d/stop"; touch "$d/go"; sleep 1
                cpu_window "$APP" "$FLOOD_SECS"; S+=" $CPU_S"; M+=" $(rss_kb "$APP")"
                touch "$d/stop"; rm -f "$d/go"; sleep 1
            done
            put "flood.$prog.$rate" "$S"; put "flood_rss.$prog.$rate" "$M"
            stop_pid "$APP"; stop_pid "$FEEDER"
        done
    done
fi

if want soak; then
    SOAK_RATE=${RATES##* }
    log "quorvel-config, text log on screen, $SOAK_SECS s at $SOAK_RATE B/s: RSS every 10 s"
    feeder "$OUT/soak" "$SOAK_RATE"
    start_mapped "$QTITLE" "$BIN/quorvel-config"
    sleep 1
    quorvel_connect "$APP" "$PTS" 256000 logger
    quorvel_show_log text
    sleep 1
    R="$(rss_kb "$APP")"
    touch "$OUT/soak/go"
    for _ in $(seq $((SOAK_SECS / 10))); do sleep 10; R+=" $(rss_kb "$APP")"; done
    touch "$OUT/soak/stop"
    put soak_rss "$R"
    stop_pid "$APP"; stop_pid "$FEEDER"
fi

echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$OUT/machine.txt"
{
    cat "$OUT/machine.txt"
    echo
    python3 "$ROOT/bench/xvfb/summary.py" "$RES"
    echo
    echo "raw outputs: $OUT"
} | tee "$OUT/summary.md"
