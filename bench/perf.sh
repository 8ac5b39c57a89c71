#!/usr/bin/env bash
# Measures the figures of docs/PERFORMANCE.md for quorvel-config and, where they apply, for
# CuteCom (Debian package cutecom), all in one run, and prints a summary table.
#
#   bench/perf.sh [seconds]        seconds of each CPU window (default 60)
#
# The traffic views on screen: FLOOD_SECS (20) s floods, ROUNDS (3) of them, at RATES
# ("11520 25600 102400" B/s), and a SOAK_SECS (180) s flood for the RSS over time.
#
# Environment: BUILD (build folder, default <root>/build), SKIP_BUILD=1 (use what is built),
# STARTS (start-up rounds per program, default 5), TRAFFIC_ONLY=1 (only the traffic views beside
# CuteCom, no soak: with RATES and ROUNDS, a quick before-and-after of one change), PROGS (of
# "quorvel-text quorvel-hex cutecom"), TRACE=sched (perf record of the scheduler on all cores
# during each flood, on the clock of xping's send times, to tell which slow answers the machine
# explains; needs perf and root) or TRACE=1 (that, and the program's stacks, which slow it down);
# REREAD=DIR (with SKIP_BUILD=1: read the traces an earlier TRACE run kept in DIR again).
# Needs: cmake, a C compiler, libx11-dev, python3, Xvfb, xdotool, cutecom.
# Everything it starts (Xvfb, the programs, the simulator, the pty writers) is ended by pid
# when it stops. Logs and raw outputs stay in the folder printed at the end.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
BIN=$BUILD/bin
SECS=${1:-60}
STARTS=${STARTS:-5}
TRAFFIC_ONLY=${TRAFFIC_ONLY:-0}
OUT=$(mktemp -d /tmp/quorvel-perf.XXXXXX)
HZ=$(getconf CLK_TCK)
QTITLE='Quorvel参数配置工具'
CTITLE='CuteCom - Default'

for tool in cmake cc python3 Xvfb xdotool cutecom; do
    command -v "$tool" >/dev/null || { echo "perf.sh: $tool is missing (apt-get install cmake gcc python3 xvfb xdotool cutecom)" >&2; exit 1; }
done
[ -f /usr/include/X11/Xlib.h ] || { echo "perf.sh: libx11-dev is missing" >&2; exit 1; }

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

# ---------------------------------------------------------------- build
if [ "${SKIP_BUILD:-0}" != 1 ]; then
    log "building (RelWithDebInfo, -j2) in $BUILD"
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$OUT/build.log" 2>&1
    cmake --build "$BUILD" -j2 --target bench_crc bench_link bench_decode bench_startup bench_trend bench_rxlog \
        quorvel-config quorvel-sim >>"$OUT/build.log" 2>&1 || { tail -30 "$OUT/build.log"; exit 1; }
fi
BUILD_TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD/CMakeCache.txt")

# ---------------------------------------------------------------- helpers built on the spot
HELP=$OUT/helpers
mkdir -p "$HELP"

# waitmap TITLE: prints "ready" once it watches the root window, then "mapped <epoch s>" when a
# top-level window whose title contains TITLE is mapped (MapNotify); exits 1 after 30 s.
cat >"$HELP/waitmap.c" <<'EOF'
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
static int titled(Display *d, Window w, const char *title) {
    Atom net = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type; int format; unsigned long n, after; unsigned char *v = NULL; int ok = 0;
    if (XGetWindowProperty(d, w, net, 0, 1024, False, utf8, &type, &format, &n, &after, &v) == Success && v) {
        ok = strstr((char *)v, title) != NULL;
        XFree(v);
    }
    char *name = NULL;
    if (!ok && XFetchName(d, w, &name) && name) {
        ok = strstr(name, title) != NULL;
        XFree(name);
    }
    return ok;
}
int main(int argc, char **argv) {
    if (argc != 2) return 2;
    Display *d = NULL;
    for (int i = 0; i < 100 && !(d = XOpenDisplay(NULL)); ++i) usleep(100000);
    if (!d) { fprintf(stderr, "waitmap: cannot open display\n"); return 2; }
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    printf("ready\n"); fflush(stdout);
    const time_t start = time(NULL);
    for (;;) {
        while (XPending(d)) {
            XEvent e; XNextEvent(d, &e);
            if (e.type == MapNotify && titled(d, e.xmap.window, argv[1])) {
                struct timeval tv; gettimeofday(&tv, NULL);
                printf("mapped %ld.%06ld\n", (long)tv.tv_sec, (long)tv.tv_usec);
                return 0;
            }
        }
        if (time(NULL) - start > 30) { printf("timeout\n"); return 1; }
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 100);
    }
}
EOF
cc -O2 -o "$HELP/waitmap" "$HELP/waitmap.c" -lX11

# xping WINDOW CONTROL SECONDS [INTERVAL_MS [PID]]: asks the window's program every INTERVAL ms
# whether it is alive, as a window manager does (_NET_WM_PING; the toolkit answers from its
# event loop by sending the message back to the root window), and asks the control window
# (xidle, below) the same at the same moment. Prints one line per question: the round trip of
# the window and of the control, in us (-1: not answered in 2 s; the window's counts as lost),
# and when it was sent, in us on CLOCK_MONOTONIC (to find it in a trace).
# A control that waits as long shows that the machine or the X server held both.
# With PID (the window's program), four more columns, read as the question goes and again as
# its answer comes, without tracing: the CPU time of all the program's threads meanwhile, the
# time its UI thread (the main thread) was ready but waited for a core, and the UI thread's
# own time on a core, all in us, and the pages the program read back from disk (major
# faults); -1 when unanswered. The kernel brings a thread's counts up to date when it leaves
# a core and at its tick (4 ms here), so a thread on a core at a reading is behind by at most
# one tick. Time the host gives a core's turn to other work is counted as stolen, not as CPU
# time; a core the host stops for another reason is counted as the CPU time of the thread on it.
cat >"$HELP/xping.c" <<'EOF'
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <poll.h>

/* a clock's reading in us; -1 when it cannot be read */
static long long usOf(clockid_t clock) {
    struct timespec ts;
    if (clock_gettime(clock, &ts) != 0) return -1;
    return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

static long long nowUs(void) { return usOf(CLOCK_MONOTONIC); }

/* how much a count grew between two readings; -1 when either could not be read */
static long long grew(long long before, long long after) {
    return before >= 0 && after >= 0 ? after - before : -1;
}

/* the thread's time on a core and waiting, ready, for one, in us (schedstat) */
static void schedUs(const char *schedstat, long long *run, long long *ready) {
    long long r = 0, w = 0;
    FILE *f = fopen(schedstat, "r");
    *run = *ready = -1;
    if (!f) return;
    if (fscanf(f, "%lld %lld", &r, &w) == 2) {
        *run = r / 1000;
        *ready = w / 1000;
    }
    fclose(f);
}

/* the process's major faults, the 12th field of stat (after the name in brackets) */
static long long majorFaults(const char *stat) {
    char buf[1024];
    FILE *f = fopen(stat, "r");
    if (!f) return -1;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    char *p = strrchr(buf, ')');
    long long v = -1;
    if (p && sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %lld", &v) != 1) v = -1;
    return v;
}

int main(int argc, char **argv) {
    if (argc < 4) return 2;
    Display *d = XOpenDisplay(NULL);
    if (!d) return 1;
    Window w[2] = {(Window)strtoul(argv[1], NULL, 0), (Window)strtoul(argv[2], NULL, 0)};
    int seconds = atoi(argv[3]);
    int interval = argc > 4 ? atoi(argv[4]) : 20;
    int pid = argc > 5 ? atoi(argv[5]) : 0;
    clockid_t clock = 0;
    char schedstat[64], stat[64];
    if (pid > 0 && clock_getcpuclockid(pid, &clock) != 0) pid = 0;
    snprintf(schedstat, sizeof schedstat, "/proc/%d/task/%d/schedstat", pid, pid);
    snprintf(stat, sizeof stat, "/proc/%d/stat", pid);
    long long cpu0 = 0, ready0 = 0, run0 = 0, faults0 = 0, cpu = -1, ready = -1, run = -1, faults = -1;
    Window root = DefaultRootWindow(d);
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
    XSync(d, False);
    long seq = 0, answered = 0, lost = 0;
    long long start = nowUs(), next = start, sent = 0;
    long long took[2] = {-1, -1};
    int open = 0, printed = 1; /* questions of this round not answered yet */
    while (nowUs() - start < seconds * 1000000LL) {
        long long t = nowUs();
        if (!open && t >= next) {
            ++seq;
            if (pid > 0) {
                cpu0 = usOf(clock);
                schedUs(schedstat, &run0, &ready0);
                faults0 = majorFaults(stat);
                cpu = ready = run = faults = -1;
            }
            sent = nowUs();
            for (int i = 0; i < 2; ++i) {
                XEvent e;
                memset(&e, 0, sizeof e);
                e.xclient.type = ClientMessage;
                e.xclient.window = w[i];
                e.xclient.message_type = protocols;
                e.xclient.format = 32;
                e.xclient.data.l[0] = (long)ping;
                e.xclient.data.l[1] = seq; /* stands for the time stamp */
                e.xclient.data.l[2] = (long)w[i];
                XSendEvent(d, w[i], False, NoEventMask, &e);
                took[i] = -1;
            }
            XFlush(d);
            open = 2;
            printed = 0;
            next = t + interval * 1000LL;
        }
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && e.xclient.message_type == protocols &&
                (Atom)e.xclient.data.l[0] == ping && e.xclient.data.l[1] == seq)
                for (int i = 0; i < 2; ++i)
                    if ((Window)e.xclient.data.l[2] == w[i] && took[i] < 0 && open) {
                        took[i] = nowUs() - sent;
                        --open;
                        if (i == 0 && pid > 0) {
                            long long u, r;
                            cpu = grew(cpu0, usOf(clock));
                            schedUs(schedstat, &u, &r);
                            run = grew(run0, u);
                            ready = grew(ready0, r);
                            faults = grew(faults0, majorFaults(stat));
                        }
                    }
        }
        if (open && nowUs() - sent > 2000000)
            open = 0; /* no answer in 2 s */
        if (!open && !printed) {
            if (pid > 0)
                printf("%lld %lld %lld %lld %lld %lld %lld\n", took[0], took[1], sent, cpu, ready, run, faults);
            else
                printf("%lld %lld %lld\n", took[0], took[1], sent);
            if (took[0] >= 0) answered++; else lost++;
            printed = 1;
        }
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 1);
    }
    fprintf(stderr, "sent %ld answered %ld lost %ld\n", seq, answered, lost);
    return answered ? 0 : 1;
}
EOF
cc -O2 -o "$HELP/xping" "$HELP/xping.c" -lX11

# xidle: the control for xping, an X client with nothing else to do. Maps a small window that
# takes part in _NET_WM_PING, prints its id and answers every question at once.
cat >"$HELP/xidle.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdio.h>
int main(void) {
    Display *d = XOpenDisplay(NULL);
    if (!d) return 1;
    Window root = DefaultRootWindow(d);
    Window w = XCreateSimpleWindow(d, root, 1260, 0, 10, 10, 0, 0, 0);
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    XSetWMProtocols(d, w, &ping, 1);
    XStoreName(d, w, "xidle control");
    XMapWindow(d, w);
    XSync(d, False);
    printf("0x%lx\n", (unsigned long)w);
    fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ClientMessage && e.xclient.message_type == protocols &&
            (Atom)e.xclient.data.l[0] == ping) {
            e.xclient.window = root;
            XSendEvent(d, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
            XFlush(d);
        }
    }
}
EOF
cc -O2 -o "$HELP/xidle" "$HELP/xidle.c" -lX11

# A pty has no modem lines: TIOCMGET and friends fail there with ENOTTY. CuteCom 0.51.0 treats
# that as an error right after opening the port and closes it again (and, with Auto Reconnect,
# retries for ever), so it cannot read a pty as it is. This LD_PRELOAD shim makes those four
# requests succeed on a pty only (reporting DSR, CTS and CD); nothing else changes.
cat >"$HELP/ptymodem.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
int ioctl(int fd, unsigned long request, ...) {
    static int (*real)(int, unsigned long, ...);
    if (!real) real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list ap; va_start(ap, request); void *arg = va_arg(ap, void *); va_end(ap);
    const int rc = real(fd, request, arg);
    if (rc == -1 && errno == ENOTTY &&
        (request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC)) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143) {
            if (request == TIOCMGET && arg) *(int *)arg = TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;
            errno = 0;
            return 0;
        }
    }
    return rc;
}
EOF
cc -O2 -shared -fPIC -o "$HELP/ptymodem.so" "$HELP/ptymodem.c" -ldl

# feed.py GO STOP [B/s]: opens a raw pty, prints the slave's path, waits for the file GO, then
# writes random bytes every 10 ms (default 256: 25.6 kB/s, as bench_link) until the file STOP
# appears, prints what it wrote, and keeps the pty open until it is ended. Removing GO and
# STOP and creating GO again starts a new flood on the same pty.
cat >"$HELP/feed.py" <<'EOF'
import os, pty, random, sys, time, tty
go, stop = sys.argv[1], sys.argv[2]
piece = int(sys.argv[3]) // 100 if len(sys.argv) > 3 else 256
m, s = pty.openpty()
tty.setraw(s)
print(os.ttyname(s), flush=True)
rng = random.Random(42)
while True:
    while not os.path.exists(go):
        time.sleep(0.02)
    t0 = time.monotonic(); nxt = t0; sent = 0
    while not os.path.exists(stop):
        sent += os.write(m, rng.randbytes(piece))
        nxt += 0.010
        d = nxt - time.monotonic()
        if d > 0:
            time.sleep(d)
    el = time.monotonic() - t0
    print("sent %d bytes in %.1f s = %.0f B/s" % (sent, el, sent / el), flush=True)
    while os.path.exists(go):
        time.sleep(0.02)
EOF

cat >"$HELP/slowtrace.py" <<'EOF'
# slowtrace.py SCHED.data PING.txt PID PATH_PID...: reads a scheduler trace of all cores
# (sched_switch and sched_waking, on CLOCK_MONOTONIC) and xping's answers, and splits the time
# of each answer over 10 ms from the window of PID: its UI thread on a core, ready but waiting
# for one, or asleep (for the question to reach it, or for the X server); and how long threads
# of the question's path (PID and PATH_PIDs: the X server, xping) waited, once woken, while a
# core had nothing to do, or the UI thread stayed ready while a core sat idle: on a virtual
# machine, the host did not run the core they were queued on. With the program's stacks (below),
# also the time the host held a core under the UI thread or the X event thread. The machine held
# the answer for the longer of those times (less any time the UI thread worked meanwhile) and
# the control's own answer (the X server and the cores were as slow for it); an answer is the
# machine's when less than 10 ms remain beyond that, all others count as the program's.
# Beside the verdict, the program's own time in each slow answer: its UI thread on a core, and
# its other threads on a core while the UI thread was ready for one; what else the cores ran
# meanwhile, by process; and how long the UI thread waited for the disk (state D: during a
# flood the program writes no file, so that is its code or data read back in).
# Last line: the slow answers, how many the machine explains, the longest time the UI thread
# spent on a core between two waits (the longest its own work can have kept any question
# waiting; without the program's stacks, it includes any time the host held that core
# meanwhile), and the longest wait of the path's threads for an idle core.
import bisect, os, re, subprocess, sys
data, ping, pid = sys.argv[1], sys.argv[2], int(sys.argv[3])
path = {int(p) for p in sys.argv[3:]}
SLOW, HELD = 10000, 500  # us
out = subprocess.run(['perf', 'script', '-i', data, '-F', 'pid,tid,cpu,time,event,trace'],
                     capture_output=True, text=True, check=True).stdout
line_rx = re.compile(r'^\s*(\d+)/(\d+)\s+\[(\d+)\]\s+([\d.]+):\s+sched:sched_(\w+):\s+(.*)$')
switch_rx = re.compile(r'prev_pid=(\d+) prev_prio=\d+ prev_state=(\S+) ==> next_comm=(.*) next_pid=(\d+)')
waking_rx = re.compile(r' pid=(\d+) prio')
woken = {}       # thread -> when it was woken, until it runs
waits = []       # (from, to, thread): a woken thread waited for a core
process = {}     # thread -> process
comm = {}        # thread -> its name
running = {}     # core -> (thread, since when)
slept = {}       # thread -> when it left a core to wait
runs = []        # (from, to, thread): a thread on a core; thread 0: the core had nothing to run
ui = {'on': [], 'ready': [], 'asleep': [], 'disk': []}  # the UI thread's spans
ui_state, ui_since = None, None

def ui_to(state, t):
    global ui_state, ui_since
    if ui_state is not None and t > ui_since:
        ui[ui_state].append((ui_since, t))
    ui_state, ui_since = state, t

for ln in out.splitlines():
    m = line_rx.match(ln)
    if not m:
        continue
    process[int(m.group(2))] = int(m.group(1))
    cpu, t, kind, rest = int(m.group(3)), float(m.group(4)) * 1e6, m.group(5), m.group(6)
    if kind == 'waking':
        w = waking_rx.search(rest)
        if w:
            tid = int(w.group(1))
            woken.setdefault(tid, t)
            if tid == pid and ui_state in ('asleep', 'disk'):
                ui_to('ready', t)
        continue
    if kind != 'switch':
        continue
    s = switch_rx.search(rest)
    prev, state, nxt = int(s.group(1)), s.group(2), int(s.group(4))
    comm[nxt] = s.group(3)
    on, since = running.get(cpu, (None, t))
    if state[0] != 'R':
        slept.setdefault(prev, []).append(t)
    if nxt in woken and t - woken[nxt] > HELD:
        waits.append((woken[nxt], t, nxt))
    woken.pop(nxt, None)
    if on is not None:
        runs.append((since, t, on))
    running[cpu] = (nxt, t)
    if prev == pid:
        ui_to('disk' if state[0] == 'D' else 'asleep' if state[0] in 'SI' else 'ready', t)
    if nxt == pid:
        ui_to('on', t)

idle = [(f, t) for f, t, tid in runs if tid == 0]  # (from, to): a core had nothing to run

def overlap(xs, ys):
    """The pieces where a span of xs and a span of ys overlap."""
    return [(max(f, g), min(t, u)) for f, t in xs for g, u in ys if min(t, u) > max(f, g)]

def within(spans, a, b):
    """Length of the union of spans within [a, b]."""
    total, end = 0.0, a
    for f, t in sorted(spans):
        f, t = max(f, end), min(t, b)
        if t > f:
            total += t - f
            end = t
    return total

# a woken thread of the path waiting while a core had nothing to run: a healthy kernel runs it
# there at once (or the core it was queued on takes it); here that core was not running
anyidle = []  # the union of the cores' idle spans, in order
for f, t in sorted(idle):
    if anyidle and f <= anyidle[-1][1]:
        anyidle[-1][1] = max(anyidle[-1][1], t)
    else:
        anyidle.append([f, t])
starts = [f for f, _ in anyidle]
held = []  # (from, to, thread)
for f, t, tid in waits:
    if process.get(tid) not in path:
        continue
    i = max(bisect.bisect_right(starts, f) - 1, 0)
    while i < len(anyidle) and anyidle[i][0] < t:
        g, u = max(f, anyidle[i][0]), min(t, anyidle[i][1])
        if u > g:
            held.append((g, u, tid))
        i += 1

# With the program's stacks (CPU_DATA, from TRACE=1): where each sample of each of the
# program's threads found it. The samples come once a ms of a thread's time on a core, and a
# thread at work is sampled at ever other places. A sample that comes later than that, with no
# wait of the thread between it and the one before, was held up: the core did not run the
# thread (the host held it, or the guest's interrupts were off), however long the scheduler
# shows the thread on a core, and the guest counts that time as the thread's CPU time, not as
# stolen. The thread ran at most a period (1.5 ms, to be safe) of that time; none of it when the
# late sample found it at the same place as the one before (the same instruction, and the same
# one in user space), or, as its first sample after a switch, still where a thread resumes after
# being switched in. Seen at the first instruction of a Qt function, and in the UI and X event
# threads just switched in.
samples = {}  # thread -> [(time in us, innermost frame, innermost user-space frame)]
if os.path.exists(os.environ.get('CPU_DATA', '')):
    cpu_out = subprocess.run(['perf', 'script', '-i', os.environ['CPU_DATA'],
                              '-F', 'tid,time,ip,sym,dso'], capture_output=True, text=True).stdout
    tid = when = top = user = None
    for ln in cpu_out.splitlines() + ['']:
        h = re.match(r'^\s*(\d+)\s+(\d+\.\d+):', ln)
        if h or not ln.strip():
            if when is not None:
                samples.setdefault(tid, []).append((when, top, user))
            tid, when = (int(h.group(1)), float(h.group(2)) * 1e6) if h else (None, None)
            top = user = None
            continue
        f = ln.split(None, 1)
        if when is None or len(f) != 2:
            continue
        top = top or ln.strip()
        if user is None and int(f[0], 16) < 1 << 47:
            user = ln.strip()
PERIOD = 1000  # us of a thread's time on a core between two samples
LATE = 1500    # us: a sample this much after the one before came late
on_spans = {}
for f, t, tid in runs:
    on_spans.setdefault(tid, []).append((f, t))
host = []  # (from, to, thread): the host held the core under a thread of the program
for tid, ss in samples.items():
    times = [t for t, _, _ in ss]
    for f, t in on_spans.get(tid, []):
        i, j = bisect.bisect_left(times, f), bisect.bisect_right(times, t)
        if i < j and ' finish_task_switch' in ss[i][1]:
            host.append((f, ss[i][0], tid))
    waits_of = slept.get(tid, [])
    for (t0, top0, user0), (t1, top1, user1) in zip(ss, ss[1:]):
        if t1 - t0 <= PERIOD or bisect.bisect_left(waits_of, t0) != bisect.bisect_left(waits_of, t1):
            continue  # on time, or it waited in between
        # at the same place it did not move; elsewhere it ran at most a period before the sample
        end = t1 if (top0, user0) == (top1, user1) else t1 - LATE
        host += [(f, t, tid) for f, t in overlap(on_spans.get(tid, []), [(t0, end)])]

def host_within(tids, a, b, spans=None):
    """Time within [a, b] (and within spans, if given) that the host held the cores of tids."""
    lost = [(f, t) for f, t, tid in host if tid in tids]
    if spans is not None:
        lost = overlap(lost, spans)
    return within(lost, a, b)

def sampled(a, b):
    """Samples of the UI thread within [a, b], and how many of them found it where the one
    before had."""
    n = same = 0
    before = None
    for t, _, frame in samples.get(pid, []):
        if a <= t <= b:
            n += 1
            same += frame is not None and frame == before
        before = frame
    return n, same

slow = machine = own_slow = 0
for ln in open(ping):
    cols = ln.split()
    if len(cols) < 3 or int(cols[0]) <= SLOW:
        continue
    took, ctl, sent = int(cols[0]), int(cols[1]), int(cols[2])
    a, b = sent, sent + took
    part = {k: within(v, a, b) / 1e3 for k, v in ui.items()}
    # the UI thread ready while a core sat idle: a healthy kernel moves it there at once
    ready = [(f, t) for f, t in ui['ready'] if t > a and f < b]
    stuck = overlap(ready, idle)
    # the host holding the core under the UI thread or under the X event thread, which passes
    # the question on to it
    lost = [(f, t) for f, t, tid in host if tid == pid or comm.get(tid) == 'QXcbEventQueue']
    # all of it, but not while the UI thread worked on a core: the answer waited for that work
    machine_spans = [(f, t) for f, t, tid in held] + stuck + lost
    worked = within(ui['on'], a, b) - host_within({pid}, a, b)
    h = (within(machine_spans + ui['on'], a, b) - worked) / 1e3
    slow += 1
    beyond = took / 1e3 - max(h, ctl / 1e3 if ctl >= 0 else 0)
    ours = beyond > SLOW / 1e3
    machine += not ours
    print('slow answer %.1f ms (control %.1f ms): UI thread on a core %.1f ms, ready %.1f ms, asleep %.1f ms; '
          'the path waited %.1f ms with a core idle or under a thread the host held; %.1f ms beyond '
          'what the machine held: %s' % (
              took / 1e3, ctl / 1e3, part['on'], part['ready'], part['asleep'], h, beyond,
              'the program\'s' if ours else 'the machine\'s'))
    # what the cores ran while the UI thread was ready for one
    busy, own_other = {}, 0.0
    for f, t, tid in runs:
        if tid in (0, pid) or t <= a or f >= b:
            continue
        d = within(ready, max(f, a), min(t, b))
        if d <= 0:
            continue
        if process.get(tid) == pid:
            own_other += d - host_within({tid}, max(f, a), min(t, b), ready)
        name = comm.get(process.get(tid), comm.get(tid, str(tid)))
        busy[name] = busy.get(name, 0.0) + d
    own = part['on'] - host_within({pid}, a, b) / 1e3 + own_other / 1e3
    own_slow += own >= SLOW / 1e3
    print('  the program\'s own time in it %.1f ms (its other threads %.1f ms while the UI thread '
          'was ready; the host held its threads\' cores %.1f ms more); the UI thread waited for the disk '
          '%.1f ms; while it was ready the cores ran: %s' % (
              own, own_other / 1e3, host_within(set(samples), a, b) / 1e3, part['disk'],
              ', '.join('%s %.1f ms' % (k, v / 1e3) for k, v in sorted(busy.items(), key=lambda kv: -kv[1])[:5]) or 'nothing'))
    if samples:
        n, same = sampled(a, b)
        print('  the UI thread sampled %d times in it (once a ms on a core), %d of them at the same '
              'instruction as the sample before' % (n, same))
# the UI thread's work between two waits: its time on a core from waking until it waits again
work, longest, since, stretch = 0.0, 0.0, None, None
events = sorted((f, t, k) for k, v in ui.items() for f, t in v)
for f, t, k in events:
    if k == 'on':
        since = f if since is None else since
        work += t - f - host_within({pid}, f, t)
        if work > longest:
            longest, stretch = work, (since, t)
    elif k in ('asleep', 'disk'):
        work, since = 0.0, None
if samples and stretch:
    n, same = sampled(*stretch)
    print('the longest stretch on a core (%.1f ms): the UI thread sampled %d times, %d of them at the '
          'same instruction as the sample before' % (longest / 1e3, n, same))
print('trace: slow=%d machine=%d ui_work_max_us=%.0f idle_core_wait_max_us=%.0f own_slow=%d' % (
    slow, machine, longest, max((t - f for f, t, tid in held), default=0), own_slow))
EOF

# ---------------------------------------------------------------- small measuring functions
# shellcheck disable=SC2086 # the fields of stat are split on purpose
cpu_ticks() { local s; s=$(<"/proc/$1/stat"); s=${s##*) }; set -- $s; echo $(( ${12} + ${13} )); }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
io_field() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/io"; }
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.0f", (b - a) * 1000}'; }

# cpu_window PID SECS: CPU of PID (all threads, utime+stime) and of the X server over SECS s.
# Sets CPU_S, CPU_PCT, X_S.
cpu_window() {
    local p0 x0 p1 x1 t0 t1
    p0=$(cpu_ticks "$1"); x0=$(cpu_ticks "$XVFB"); t0=$EPOCHREALTIME
    sleep "$2"
    p1=$(cpu_ticks "$1"); x1=$(cpu_ticks "$XVFB"); t1=$EPOCHREALTIME
    CPU_S=$(awk -v d=$((p1 - p0)) -v hz="$HZ" 'BEGIN {printf "%.2f", d / hz}')
    CPU_PCT=$(awk -v d=$((p1 - p0)) -v hz="$HZ" -v a="$t0" -v b="$t1" 'BEGIN {printf "%.2f", 100 * d / hz / (b - a)}')
    X_S=$(awk -v d=$((x1 - x0)) -v hz="$HZ" 'BEGIN {printf "%.2f", d / hz}')
}

# start_mapped TITLE LOG CMD...: starts CMD, sets APP (its pid) and MAP_MS (ms from the start
# to the MapNotify of its window; -1 if none within 30 s).
start_mapped() {
    local try
    for try in 1 2 3; do
        start_mapped_once "$@"
        [ "$MAP_MS" != -1 ] && return 0
        echo "perf.sh: no window of $3 within 30 s (try $try)" >&2
        stop_pid "$APP"
    done
    exit 1
}
start_mapped_once() {
    local title=$1 logf=$2 f t0 t1 wp
    shift 2
    f=$(mktemp "$OUT/map.XXXXXX")
    "$HELP/waitmap" "$title" >"$f" &
    wp=$!
    until grep -q ready "$f"; do kill -0 "$wp" 2>/dev/null || break; sleep 0.01; done
    t0=$EPOCHREALTIME
    "$@" >>"$logf" 2>&1 &
    APP=$!
    PIDS+=("$APP")
    wait "$wp" || true
    t1=$(sed -n 's/^mapped //p' "$f")
    if [ -n "$t1" ]; then MAP_MS=$(ms_between "$t0" "$t1"); else MAP_MS=-1; fi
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

# wait_fd PID PATH: waits up to 5 s until PID holds PATH open.
wait_fd() {
    local fd
    for _ in $(seq 50); do
        for fd in /proc/"$1"/fd/*; do
            [ "$(readlink "$fd" 2>/dev/null)" = "$2" ] && return 0
        done
        sleep 0.1
    done
    return 1
}

# Our window under Xvfb has no command-line options: type the port (and speed) and click.
# Window-relative positions of the port box, speed box, 连接端口 and 连接Quorvel buttons.
quorvel_connect() { # PID PORT [BAUD] [logger]
    local w
    w=$(window_of "$QTITLE")
    xdotool windowfocus --sync "$w"
    xdotool mousemove --window "$w" 115 139 click --repeat 3 1 key ctrl+a type --delay 5 "$2"
    if [ -n "${3:-}" ]; then
        xdotool mousemove --window "$w" 115 164 click --repeat 3 1 key ctrl+a type --delay 5 "$3"
    fi
    xdotool mousemove --window "$w" 117 192 click 1
    wait_fd "$1" "$(readlink -f "$2")" || { echo "perf.sh: quorvel-config did not open $2" >&2; return 1; }
    if [ "${4:-}" = logger ]; then
        sleep 1
        xdotool mousemove --window "$w" 102 221 click 1
    fi
}

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR] = $1} END {if (NR % 2) print a[(NR + 1) / 2]; else printf "%.0f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
minmax() { tr ' ' '\n' | grep -v '^$' | sort -n | sed -n '1p;$p' | paste -sd- -; }

# flood_table: medians [min-max] per program and rate, and the ratio to CuteCom.
flood_table() {
    python3 - "$FL" <<'PYEOF'
import re, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    m = re.match(r'(\S+) (\d+) \d+ cpu_s=([\d.]+) x_s=([\d.]+) rss_kb=(\d+) ping_us=(\d+)/(\d+)/(\d+) control_us=\d+/\d+/(\d+) slow=(\d+)/(\d+) sent (\d+) answered (\d+) lost (\d+)', line)
    if not m:
        continue
    prog, rate = m.group(1), int(m.group(2))
    r = rows.setdefault((prog, rate), {'cpu': [], 'rss': [], 'p99': [], 'max': [], 'ctl': [], 'slow': 0, 'both': 0, 'asked': 0, 'lost': 0})
    r['cpu'].append(float(m.group(3)))
    r['rss'].append(int(m.group(5)))
    r['p99'].append(int(m.group(7)) / 1000)
    r['max'].append(int(m.group(8)) / 1000)
    r['ctl'].append(int(m.group(9)) / 1000)
    r['slow'] += int(m.group(10))
    r['both'] += int(m.group(11))
    r['asked'] += int(m.group(12))
    r['lost'] += int(m.group(14))
    c = re.search(r' slow_cpu=(\d+)/(\d+)', line)
    if c:
        r['cpu10'] = r.get('cpu10', 0) + int(c.group(1))
        if int(m.group(10)):
            r['slowcpu'] = r.get('slowcpu', []) + [int(c.group(2)) / 1000]
    t = re.search(r'trace: slow=(\d+) machine=(\d+) ui_work_max_us=(\d+) idle_core_wait_max_us=(\d+)(?: own_slow=(\d+))?', line)
    if t:
        r['machine'] = r.get('machine', 0) + int(t.group(2))
        r['own'] = r.get('own', 0) + int(t.group(5) or 0)
        r['ui_work'] = r.get('ui_work', []) + [int(t.group(3)) / 1000]
def span(v, f='%.2f'):
    return (f % statistics.median(v)) + ' [' + (f % min(v)) + '-' + (f % max(v)) + ']' if v else '-'
traced = any('ui_work' in r for r in rows.values())
cpu = any('cpu10' in r for r in rows.values())
print('| rate | program | CPU s per flood, median [min-max] | ratio to CuteCom | RSS after, kB | window round trip p99, ms | round trip max, ms | control max, ms | over 10 ms (control too) of all | unanswered |'
      + (' over 10 ms with 10 ms of the program\'s CPU time in it | most CPU time of the program in an answer over 10 ms, ms |' if cpu else '')
      + (' over 10 ms that the machine explains | over 10 ms with 10 ms of the program\'s own time on a core | UI thread\'s longest time on a core between two waits, ms |' if traced else ''))
print('|---|---|---|---|---|---|---|---|---|---|' + ('---|---|' if cpu else '') + ('---|---|---|' if traced else ''))
for rate in sorted({k[1] for k in rows}):
    base = rows.get(('cutecom', rate))
    for prog in ('quorvel-text', 'quorvel-hex', 'cutecom'):
        r = rows.get((prog, rate))
        if not r:
            continue
        ratio = '%.2f' % (statistics.median(r['cpu']) / statistics.median(base['cpu'])) if base and statistics.median(base['cpu']) > 0 else '-'
        extra = ''
        if cpu:
            extra += ' %s | %s |' % ('%d of %d' % (r['cpu10'], r['slow']) if 'cpu10' in r else '-',
                                     '%.1f' % max(r['slowcpu']) if r.get('slowcpu') else '-')
        if traced:
            extra += ' %s | %s | %s |' % ('%d of %d' % (r['machine'], r['slow']) if 'ui_work' in r else '-',
                                         '%d of %d' % (r['own'], r['slow']) if 'ui_work' in r else '-',
                                         span(r['ui_work'], '%.1f') if 'ui_work' in r else '-')
        print('| %.1f kB/s | %s | %s | %s | %s | %s | %s | %s | %d (%d) of %d | %d |' % (rate / 1000, prog, span(r['cpu']), ratio, span(r['rss'], '%.0f'), span(r['p99'], '%.1f'), span(r['max'], '%.1f'), span(r['ctl'], '%.1f'), r['slow'], r['both'], r['asked'], r['lost']) + extra)
PYEOF
}

# read_trace DIR R NAME RATE OUTFILE PID PATH_PID...: reads flood R's traces in DIR with
# slowtrace.py into OUTFILE, shows its slow answers on stderr and prints its "trace:" line.
read_trace() {
    local dir=$1 r=$2 name=$3 rate=$4 out=$5
    shift 5
    CPU_DATA="$dir/cpu-$r.data" python3 "$HELP/slowtrace.py" "$dir/sched-$r.data" "$dir/ping-$r.txt" "$@" >"$out" 2>&1 || true
    grep -v '^trace:' "$out" | sed "s/^/$name $rate $r: /" >&2 || true
    grep '^trace:' "$out" || echo 'trace: failed'
}

# REREAD=DIR: reads the traces kept in DIR by an earlier TRACE run again with this slowtrace.py,
# and prints that run's flood table anew (in a new folder), without measuring anything.
if [ -n "${REREAD:-}" ]; then
    FL=$OUT/floods.txt
    while read -r line; do
        read -r name rate r _ <<<"$line"
        dir=$REREAD/flood-$name-$rate
        if [ -e "$dir/sched-$r.data" ]; then
            comm=quorvel-config
            [ "$name" = cutecom ] && comm=cutecom
            # the program, the X server and that flood's xping, by the names they ran under
            read -r p x q < <(perf script -i "$dir/sched-$r.data" -F comm,pid 2>/dev/null | awk -v c="$comm" '
                $1 == c && !p {p = $2} $1 == "Xvfb" && !x {x = $2} $1 == "xping" && !q {q = $2}
                END {print p, x, q}')
            line="${line%% trace:*} $(read_trace "$dir" "$r" "$name" "$rate" "$OUT/slow-$name-$rate-$r.txt" "$p" "$x" "$q")"
        fi
        echo "$line"
    done <"$REREAD/floods.txt" >"$FL"
    { echo "the traces of $REREAD read again"; echo; flood_table; echo "raw outputs: $OUT"; } | tee "$OUT/summary.md"
    exit 0
fi

# ---------------------------------------------------------------- machine and conditions
{
    echo "date: $(date -Is)"
    echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
    echo "Debian $(cat /etc/debian_version), kernel $(uname -r)"
    echo "Qt (quorvel-config): $(dpkg-query -W -f '${Version}' libqt6core6 2>/dev/null)"
    echo "CuteCom: $(dpkg-query -W -f '${Version}' cutecom), Qt $(dpkg-query -W -f '${Version}' libqt5core5a 2>/dev/null) (Qt 5)"
    echo "Xvfb: $(dpkg-query -W -f '${Version}' xvfb), xdotool $(dpkg-query -W -f '${Version}' xdotool)"
    echo "tree: $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null)$(git -C "$ROOT" diff --quiet HEAD 2>/dev/null || echo ' + uncommitted changes'), build $BUILD_TYPE"
    echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "busiest processes at start:"
    ps -eo pcpu,comm --sort=-pcpu | sed -n '2,6p'
} | tee "$OUT/machine.txt" >&2

# ---------------------------------------------------------------- our benchmarks (offscreen)
if [ "$TRAFFIC_ONLY" != 1 ]; then
export QT_QPA_PLATFORM=offscreen
log "bench_crc"
"$BIN/bench_crc" --benchmark_out="$OUT/crc.json" --benchmark_out_format=json >"$OUT/bench_crc.txt" 2>&1
log "bench_decode"
"$BIN/bench_decode" --benchmark_out="$OUT/decode.json" --benchmark_out_format=json >"$OUT/bench_decode.txt" 2>&1
log "bench_startup $SECS"
"$BIN/bench_startup" "$SECS" >"$OUT/bench_startup.txt" 2>&1
log "bench_link $SECS"
"$BIN/bench_link" "$SECS" >"$OUT/bench_link.txt" 2>&1
for view in text hex; do
    log "bench_rxlog 102400 $SECS $view"
    "$BIN/bench_rxlog" 102400 "$SECS" "$view" >"$OUT/bench_rxlog-$view.txt" 2>&1
done
log "bench_trend"
"$BIN/bench_trend" 120 >"$OUT/bench_trend.txt" 2>&1
unset QT_QPA_PLATFORM

gb() { # FILE NAME FIELD: a field of one Google Benchmark result
    python3 -c 'import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"] == sys.argv[2]:
        v = b[sys.argv[3]]
        v = v / 1e6 if sys.argv[3] == "bytes_per_second" else v
        print("%.0f" % v if v >= 100 else "%.3g" % v)' "$1" "$2" "$3"
}
CRC245=$(gb "$OUT/crc.json" BM_Crc16Table/245 bytes_per_second)
CRC64K=$(gb "$OUT/crc.json" BM_Crc16Table/65536 bytes_per_second)
BIT64K=$(gb "$OUT/crc.json" BM_Crc16Bitwise/65536 bytes_per_second)
CRCREQ=$(gb "$OUT/crc.json" BM_CalcCrc16Request cpu_time)
DSYS=$(gb "$OUT/decode.json" BM_DecodeSystemBlock cpu_time)
DSEN=$(gb "$OUT/decode.json" BM_DecodeSensorBlock cpu_time)
DRCV=$(gb "$OUT/decode.json" BM_ReceiveSensorReply cpu_time)
OFF_START=$(sed -n 's/^start-up to the first painted main window: \([0-9]*\) ms/\1/p' "$OUT/bench_startup.txt")
OFF_RSS=$(sed -n 's/^RSS idle (port closed): \([0-9]*\) kB/\1/p' "$OUT/bench_startup.txt")
OFF_POLL=$(sed -n 's/^polling .*(\(.*\) of a core).*/\1/p' "$OUT/bench_startup.txt")
OFF_REPLIES=$(sed -n 's/^polling \([0-9]*\) s: \([0-9]*\) sensor replies.*/\2 replies in \1 s/p' "$OUT/bench_startup.txt")
PAUSE=$(sed -n 's/^PauseMs(5000): .*CPU \([0-9.]*\) s (\(.*\) of a core)/\1 s (\2)/p' "$OUT/bench_link.txt")
LINK_CPU=$(sed -n 's/^  CPU: UI thread [0-9.]* s (\(.*\) of a core).*/\1/p' "$OUT/bench_link.txt")
LINK_LAT=$(sed -n 's/^  event latency of a 20 ms timer: //p' "$OUT/bench_link.txt")
LINK_RATE=$(sed -n 's/^flood .*(\([0-9]*\) B\/s)/\1/p' "$OUT/bench_link.txt")
fi

# ---------------------------------------------------------------- Xvfb: both programs, xcb
DISP=99
while [ -e "/tmp/.X11-unix/X$DISP" ] || [ -e "/tmp/.X$DISP-lock" ]; do DISP=$((DISP + 1)); done
export DISPLAY=:$DISP
Xvfb ":$DISP" -screen 0 1280x1024x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
XVFB=$!
PIDS+=("$XVFB")
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$DISP" ] && break; sleep 0.1; done
log "Xvfb on $DISPLAY (pid $XVFB)"

# A private HOME: CuteCom writes ~/.config/CuteCom/CuteCom5.conf, and nothing of the user's is touched.
export HOME=$OUT/home XDG_RUNTIME_DIR=$OUT/run
unset XDG_CONFIG_HOME
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
CCONF=$HOME/.config/CuteCom/CuteCom5.conf

# Warm-up: one start of each, so that both start-up series begin with the same warm caches,
# and CuteCom writes its default configuration.
start_mapped "$QTITLE" "$OUT/quorvel-config.log" "$BIN/quorvel-config"; stop_pid "$APP"
start_mapped "$CTITLE" "$OUT/cutecom.log" cutecom; sleep 2; stop_pid "$APP"
if ! grep -q '^1\\Device=' "$CCONF" || ! grep -q '^1\\BaudRate=' "$CCONF"; then
    echo "perf.sh: no 1\\Device / 1\\BaudRate in $CCONF" >&2
    exit 1
fi

if [ "$TRAFFIC_ONLY" != 1 ]; then
log "start-up to the mapped window, $STARTS rounds each"
QSTARTS="" CSTARTS=""
for _ in $(seq "$STARTS"); do
    start_mapped "$QTITLE" "$OUT/quorvel-config.log" "$BIN/quorvel-config"
    QSTARTS+=" $MAP_MS"; stop_pid "$APP"
    start_mapped "$CTITLE" "$OUT/cutecom.log" cutecom
    CSTARTS+=" $MAP_MS"; stop_pid "$APP"
done
echo "quorvel-config:$QSTARTS ms; CuteCom:$CSTARTS ms" >"$OUT/startups.txt"

# --- quorvel-config: idle with the port closed, then idle while polling the simulated logger
log "quorvel-config idle, port closed, $SECS s"
start_mapped "$QTITLE" "$OUT/quorvel-config.log" "$BIN/quorvel-config"
Q=$APP
sleep 5
Q_RSS=$(rss_kb "$Q")
cpu_window "$Q" "$SECS"; Q_IDLE="$CPU_PCT% ($CPU_S s; X server $X_S s)"

log "quorvel-config polling the simulator, $SECS s"
"$BIN/quorvel-sim" --link "$OUT/logger" --seed 1 >"$OUT/sim.log" 2>&1 &
SIM=$!
PIDS+=("$SIM")
for _ in $(seq 100); do [ -e "$OUT/logger" ] && break; sleep 0.05; done
quorvel_connect "$Q" "$OUT/logger" "" logger
sleep 5 # the system block is read first; then the sensor block once a second
w0=$(io_field "$SIM" wchar)
cpu_window "$Q" "$SECS"; Q_POLL="$CPU_PCT% ($CPU_S s; X server $X_S s)"
Q_SIMBYTES=$(( $(io_field "$SIM" wchar) - w0 ))
Q_RSS_POLL=$(rss_kb "$Q")
stop_pid "$Q"; stop_pid "$SIM"

# --- quorvel-config at 25.6 kB/s on a pty
log "quorvel-config at 25.6 kB/s, $SECS s"
rm -f "$OUT/go1" "$OUT/stop1"
python3 "$HELP/feed.py" "$OUT/go1" "$OUT/stop1" >"$OUT/feed-quorvel.txt" 2>&1 &
F=$!
PIDS+=("$F")
wait_file "$OUT/feed-quorvel.txt"
PTS=$(head -1 "$OUT/feed-quorvel.txt")
start_mapped "$QTITLE" "$OUT/quorvel-config.log" "$BIN/quorvel-config"
Q=$APP
sleep 2
quorvel_connect "$Q" "$PTS" 256000
sleep 2
touch "$OUT/go1"
cpu_window "$Q" "$SECS"; Q_FLOOD="$CPU_PCT% ($CPU_S s; X server $X_S s)"
touch "$OUT/stop1"
sleep 0.5
Q_FEED=$(sed -n 's/^sent .* = \([0-9]*\) B\/s/\1/p' "$OUT/feed-quorvel.txt")
Q_RSS_FLOOD=$(rss_kb "$Q")
stop_pid "$Q"; stop_pid "$F"

# --- CuteCom: idle with the port closed, port open on a silent pty, then 25.6 kB/s
rm -f "$OUT/go2" "$OUT/stop2"
python3 "$HELP/feed.py" "$OUT/go2" "$OUT/stop2" >"$OUT/feed-cutecom.txt" 2>&1 &
F=$!
PIDS+=("$F")
wait_file "$OUT/feed-cutecom.txt"
PTS=$(head -1 "$OUT/feed-cutecom.txt")
sed -i "s|^1\\\\Device=.*|1\\\\Device=$PTS|; s|^1\\\\BaudRate=.*|1\\\\BaudRate=256000|" "$CCONF"

log "CuteCom idle, port closed, $SECS s"
start_mapped "$CTITLE" "$OUT/cutecom.log" env LD_PRELOAD="$HELP/ptymodem.so" cutecom -s Default
C=$APP
sleep 5
C_RSS=$(rss_kb "$C")
cpu_window "$C" "$SECS"; C_IDLE="$CPU_PCT% ($CPU_S s; X server $X_S s)"

log "CuteCom, port open on a silent pty, $SECS s"
W=$(window_of "$CTITLE")
xdotool windowfocus --sync "$W" key --clearmodifiers alt+o # the Open button
wait_fd "$C" "$PTS" || { echo "perf.sh: CuteCom did not open $PTS" >&2; exit 1; }
sleep 2
cpu_window "$C" "$SECS"; C_OPEN="$CPU_PCT% ($CPU_S s; X server $X_S s)"

log "CuteCom at 25.6 kB/s, $SECS s"
touch "$OUT/go2"
cpu_window "$C" "$SECS"; C_FLOOD="$CPU_PCT% ($CPU_S s; X server $X_S s)"
touch "$OUT/stop2"
sleep 0.5
C_FEED=$(sed -n 's/^sent .* = \([0-9]*\) B\/s/\1/p' "$OUT/feed-cutecom.txt")
C_RSS_FLOOD=$(rss_kb "$C")
stop_pid "$C"; stop_pid "$F"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$OUT/machine.txt" >&2
fi

# ---------------------------------------------------------------- traffic on screen, beside CuteCom
# Each program with its traffic view on screen: our port-debug page (the text log, then the
# hex view) and CuteCom's output view. For each rate one program start and one pty, then
# ROUNDS floods of FLOOD_SECS s; the CPU of the whole process in each flood and VmRSS after it.
# Medians and [min-max] of the rounds. How late the UI thread answers comes from bench_rxlog.
FLOOD_SECS=${FLOOD_SECS:-20}
ROUNDS=${ROUNDS:-3}
RATES=${RATES:-"11520 25600 102400"}
SOAK_SECS=${SOAK_SECS:-180}
PROGS=${PROGS:-"quorvel-text quorvel-hex cutecom"}
TRACE=${TRACE:-0}
FL=$OUT/floods.txt
: >"$FL"
"$HELP/xidle" >"$OUT/xidle.txt" 2>&1 &
PIDS+=("$!")
wait_file "$OUT/xidle.txt"
CONTROL=$(head -1 "$OUT/xidle.txt")

# quorvel_show_log PID VIEW: connects as to a logger (so that the parameter pages are enabled),
# shows the port-debug page, and for VIEW=hex switches to the hex view. Window positions of
# the 端口调试 tab and the 十六进制 switch.
quorvel_show_log() {
    local w
    w=$(window_of "$QTITLE")
    sleep 2 # the system read waits 1 s, then the pages are enabled
    xdotool mousemove --window "$w" 357 135 click 1
    if [ "$2" = hex ]; then
        sleep 0.3
        xdotool mousemove --window "$w" 642 400 click 1
    fi
    xdotool mousemove --window "$w" 600 30 # the pointer off the controls
}

# flood_rounds NAME PID DIR RATE WINDOW: ROUNDS floods through the feeder of DIR, the window
# and the control pinged every 50 ms meanwhile; one line per round. slow=N/M: N answers of the
# window took over 10 ms, M of them while the control's answer to the same question did too;
# slow_cpu=K/U: K of the N with 10 ms of the program's CPU time meanwhile, U us at most.
# pct COLUMN: median/p99/max in us of the answered questions in COLUMN of xping's output.
pct() {
    awk -v c="$1" '$c >= 0 {print $c}' | sort -n |
        awk '{a[NR]=$1} END {if (NR) {k=int(NR*0.99); if (k<1) k=1; printf "%d/%d/%d", a[int((NR+1)/2)], a[k], a[NR]} else printf "none"}'
}

# slow_cpu: of the answers over 10 ms, how many had 10 ms or more of the program's CPU time
# meanwhile, and the most CPU time any of them had, in us.
slow_cpu() {
    awk 'NF >= 5 && $1 > 10000 && $4 >= 0 {if ($4 >= 10000) k++; if ($4 > m) m = $4}
         END {printf "slow_cpu=%d/%d", k, m}'
}

flood_rounds() {
    local name=$1 pid=$2 dir=$3 rate=$4 win=$5 r
    for r in $(seq "$ROUNDS"); do
        rm -f "$dir/stop"
        touch "$dir/go"
        sleep 1
        local traces=()
        if [ "$TRACE" != 0 ]; then
            # who ran on each core, on the clock of xping's send times
            perf record -q -k CLOCK_MONOTONIC -a -e sched:sched_switch -e sched:sched_waking \
                -o "$dir/sched-$r.data" -- sleep "$((FLOOD_SECS + 1))" 2>"$dir/sched-$r.err" &
            traces+=("$!")
            if [ "$TRACE" = 1 ]; then # and where the program's threads spent their CPU
                perf record -q -k CLOCK_MONOTONIC -p "$pid" -e cpu-clock -F 999 --call-graph dwarf,16384 \
                    -o "$dir/cpu-$r.data" -- sleep "$((FLOOD_SECS + 1))" 2>"$dir/cpu-$r.err" &
                traces+=("$!")
            fi
            sleep 0.5
        fi
        "$HELP/xping" "$win" "$CONTROL" "$FLOOD_SECS" 50 "$pid" >"$dir/ping-$r.txt" 2>"$dir/ping-$r.err" &
        local ping=$!
        cpu_window "$pid" "$FLOOD_SECS"
        wait "$ping" || true
        local traced=
        if [ ${#traces[@]} -gt 0 ]; then
            wait "${traces[@]}" || true
            traced=" $(read_trace "$dir" "$r" "$name" "$rate" "$dir/slow-$r.txt" "$pid" "$XVFB" "$ping")"
        fi
        touch "$dir/stop"
        rm -f "$dir/go"
        sleep 1
        echo "$name $rate $r cpu_s=$CPU_S x_s=$X_S rss_kb=$(rss_kb "$pid") ping_us=$(pct 1 <"$dir/ping-$r.txt") control_us=$(pct 2 <"$dir/ping-$r.txt") slow=$(awk '$1 > 10000 {n++; if ($2 > 10000) m++} END {printf "%d/%d", n, m}' "$dir/ping-$r.txt") $(cat "$dir/ping-$r.err") $(slow_cpu <"$dir/ping-$r.txt")$traced" | tee -a "$FL" >&2
    done
}

for rate in $RATES; do
    for prog in $PROGS; do
        d=$OUT/flood-$prog-$rate
        mkdir -p "$d"
        python3 "$HELP/feed.py" "$d/go" "$d/stop" "$rate" >"$d/feed.txt" 2>&1 &
        F=$!
        PIDS+=("$F")
        wait_file "$d/feed.txt"
        PTS=$(head -1 "$d/feed.txt")
        log "$prog on screen at $rate B/s, $ROUNDS x $FLOOD_SECS s"
        if [ "$prog" = cutecom ]; then
            sed -i "s|^1\\\\Device=.*|1\\\\Device=$PTS|; s|^1\\\\BaudRate=.*|1\\\\BaudRate=256000|" "$CCONF"
            start_mapped "$CTITLE" "$OUT/cutecom.log" env LD_PRELOAD="$HELP/ptymodem.so" cutecom -s Default
            P=$APP
            W=$(window_of "$CTITLE")
            xdotool windowfocus --sync "$W" key --clearmodifiers alt+o
            wait_fd "$P" "$PTS" || { echo "perf.sh: CuteCom did not open $PTS" >&2; exit 1; }
            sleep 2
            flood_rounds "$prog" "$P" "$d" "$rate" "$W"
        else
            start_mapped "$QTITLE" "$OUT/quorvel-config.log" "$BIN/quorvel-config"
            P=$APP
            sleep 1
            quorvel_connect "$P" "$PTS" 256000 logger
            quorvel_show_log "$P" "${prog#quorvel-}"
            sleep 1
            flood_rounds "$prog" "$P" "$d" "$rate" "$(window_of "$QTITLE")"
        fi
        stop_pid "$P"; stop_pid "$F"
    done
done

# RSS of the tool over a long flood at the highest rate, text log on screen.
if [ "$TRAFFIC_ONLY" != 1 ]; then
SOAK_RATE=${RATES##* }
log "quorvel-config, text log on screen, $SOAK_SECS s at $SOAK_RATE B/s: RSS every 10 s"
d=$OUT/soak-rss
mkdir -p "$d"
python3 "$HELP/feed.py" "$d/go" "$d/stop" "$SOAK_RATE" >"$d/feed.txt" 2>&1 &
F=$!
PIDS+=("$F")
wait_file "$d/feed.txt"
start_mapped "$QTITLE" "$OUT/quorvel-config.log" "$BIN/quorvel-config"
P=$APP
sleep 1
quorvel_connect "$P" "$(head -1 "$d/feed.txt")" 256000 logger
quorvel_show_log "$P" text
sleep 1
SOAK_RSS="$(rss_kb "$P")"
touch "$d/go"
for _ in $(seq $((SOAK_SECS / 10))); do
    sleep 10
    SOAK_RSS+=" $(rss_kb "$P")"
done
touch "$d/stop"
stop_pid "$P"; stop_pid "$F"
echo "soak RSS kB every 10 s: $SOAK_RSS" | tee -a "$FL" >&2
echo "load average after the floods: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$OUT/machine.txt" >&2
fi

# ---------------------------------------------------------------- summary
if [ "$TRAFFIC_ONLY" = 1 ]; then
    { cat "$OUT/machine.txt"; echo; echo "traffic view on screen, $ROUNDS floods of $FLOOD_SECS s per rate (CPU of the whole process):"; echo; flood_table; echo "raw outputs: $OUT"; } | tee "$OUT/summary.md"
    exit 0
fi
QMED=$(echo "$QSTARTS" | median); QRANGE=$(echo "$QSTARTS" | minmax)
CMED=$(echo "$CSTARTS" | median); CRANGE=$(echo "$CSTARTS" | minmax)
NA='does not apply'
{
    cat "$OUT/machine.txt"
    echo
    printf '| %s | %s | %s |\n' "figure" "quorvel-config" "CuteCom $(dpkg-query -W -f '${Version}' cutecom)"
    printf '|---|---|---|\n'
    printf '| %s | %s | %s |\n' \
        "start-up to the mapped main window, Xvfb, median of $STARTS [min-max]" "$QMED ms [$QRANGE]" "$CMED ms [$CRANGE]" \
        "start-up to the first painted main window, offscreen (bench_startup)" "$OFF_START ms" "not measured: needs our window's code" \
        "RSS idle, port closed, 5 s after mapped, Xvfb" "$Q_RSS kB" "$C_RSS kB" \
        "RSS idle, port closed, offscreen (bench_startup)" "$OFF_RSS kB" "not measured" \
        "CPU idle, port closed, $SECS s, Xvfb" "$Q_IDLE" "$C_IDLE" \
        "CPU idle with polling on (simulator, 1 poll/s), $SECS s, Xvfb" "$Q_POLL; simulator wrote $Q_SIMBYTES B" "$NA (no polling); port open on a silent pty: $C_OPEN" \
        "CPU idle with polling on, $SECS s, offscreen (bench_startup)" "$OFF_POLL of a core, $OFF_REPLIES" "$NA" \
        "RSS while polling / after the 25.6 kB/s flood, Xvfb" "$Q_RSS_POLL kB / $Q_RSS_FLOOD kB" "- / $C_RSS_FLOOD kB" \
        "CPU at 25.6 kB/s incoming on a pty, $SECS s, Xvfb" "$Q_FLOOD; writer reached $Q_FEED B/s" "$C_FLOOD; writer reached $C_FEED B/s (LD_PRELOAD modem-line shim)" \
        "CPU at 25.6 kB/s, UI thread, $SECS s, offscreen (bench_link)" "$LINK_CPU of a core, $LINK_RATE B/s received; timer latency $LINK_LAT" "$NA" \
        "CalcCrc16 table loop (bench_crc), 245 B / 64 KiB" "$CRC245 / $CRC64K MB/s (bitwise loop: $BIT64K MB/s); 6-byte request $CRCREQ ns" "$NA" \
        "decode-and-show per reply (bench_decode): system / sensor block" "$DSYS / $DSEN us" "$NA" \
        "whole receive path of one sensor reply (bench_decode)" "$DRCV us" "$NA" \
        "PauseMs(5000) CPU (bench_link)" "$PAUSE" "$NA"
    echo
    echo "traffic view on screen, $ROUNDS floods of $FLOOD_SECS s per rate (CPU of the whole process):"
    echo
    flood_table
    echo
    grep '^soak' "$FL"
    echo
    for view in text hex; do
        echo "port-debug page, $view view, 100 kB/s for $SECS s, offscreen (bench_rxlog 102400 $SECS $view):"
        grep -v -e '^QStandardPaths' -e 'propagateSizeHints' "$OUT/bench_rxlog-$view.txt"
    done
    echo
    echo "trend chart with a day of history (bench_trend 120, offscreen, CPU time of the UI thread):"
    grep -v -e '^QStandardPaths' -e 'propagateSizeHints' "$OUT/bench_trend.txt"
    echo
    echo "start-up rounds: $(cat "$OUT/startups.txt")"
    echo "raw outputs: $OUT"
} | tee "$OUT/summary.md"
