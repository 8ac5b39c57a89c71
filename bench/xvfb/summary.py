"""summary.py RESULTS: the budget table of docs/PERFORMANCE.md with the figures of one perf.sh run.

RESULTS holds one line per figure, "key sample sample ..."; a figure is the median of its
samples, with [min-max] when there are several. A ratio to CuteCom is taken between the two
medians of the same run."""
import statistics
import sys

res = {}
for line in open(sys.argv[1]):
    key, *vals = line.split()
    if vals:
        res[key] = [float(v) for v in vals]


def med(key):
    return statistics.median(res[key]) if key in res else None


def shown(key, fmt):
    v = res.get(key)
    if not v:
        return "-"
    text = fmt % statistics.median(v)
    return text + (" [%s-%s]" % (fmt % min(v), fmt % max(v)) if len(v) > 1 else "")


def verdict(ok):
    return "-" if ok is None else ("met" if ok else "**not met**")


rows = []


def row(figure, goal, key, fmt, unit, ok, peer="", ratio=""):
    rows.append((figure, goal, shown(key, fmt) + (" " + unit if key in res else ""), peer, ratio, verdict(ok)))


def versus(figure, goal, ours, peer, limit, fmt, unit):
    q, c = med(ours), med(peer)
    r = q / c if q is not None and c else None
    rows.append((figure, goal, shown(ours, fmt) + (" " + unit if q is not None else ""),
                 shown(peer, fmt) + (" " + unit if c is not None else ""),
                 "%.2f" % r if r is not None else "-", verdict(None if r is None else r <= limit)))


def at_most(key, limit):
    v = med(key)
    return None if v is None else v <= limit


versus("start-up to the mapped window, Xvfb", "≤ 0.6 × CuteCom's", "startup.quorvel", "startup.cutecom", 0.6, "%.0f", "ms")
versus("the same, CPU time of all its threads until mapped", "(steadier under load)", "startup_cpu.quorvel", "startup_cpu.cutecom", 0.6, "%.1f", "ms")
row("start-up to the first sensor reading shown, simulator, offscreen", "≤ 3.0 s", "first_reading", "%.0f", "ms", at_most("first_reading", 3000))
row("载入配置 from the click to its result, 21 fields, polling on", "≤ 2 × quorvel-cli's apply on a 9600-baud line", "window_apply", "%.0f", "ms",
    None if med("window_apply") is None or med("cli_paced") is None else med("window_apply") <= 2 * med("cli_paced"))
row("quorvel-cli profile apply, 21 fields, pty", "< 1 s", "cli_apply", "%.0f", "ms", at_most("cli_apply", 1000))
versus("RSS idle, port closed, Xvfb", "≤ CuteCom's", "rss_idle.quorvel", "rss_idle.cutecom", 1.0, "%.0f", "kB")
row("CPU idle, port closed, Xvfb", "≤ 0.1 % of a core", "idle_cpu.quorvel", "%.3f", "%", at_most("idle_cpu.quorvel", 0.1))
row("CPU polling once a second, 系统 page, Xvfb", "≤ 0.3 % of a core", "poll_cpu.quorvel", "%.3f", "%", at_most("poll_cpu.quorvel", 0.3))
versus("the same over TCP on the loopback (quorvel-sim --tcp)", "within ±20 % of the pty's", "poll_cpu_tcp.quorvel", "poll_cpu.quorvel", 1.2, "%.3f", "%")
for rate in sorted({int(k.split(".")[2]) for k in res if k.startswith("flood.")}):
    for prog, name in (("quorvel-text", "text log"), ("quorvel-hex", "hex view")):
        versus("CPU with the %s on screen at %.1f kB/s, Xvfb" % (name, rate / 1000), "≤ 0.5 × CuteCom's",
               "flood.%s.%d" % (prog, rate), "flood.cutecom.%d" % rate, 0.5, "%.2f", "s")
if "soak_rss" in res:
    s = res["soak_rss"]
    last_min = s[-1] - s[-7] if len(s) >= 7 else None
    rows.append(("RSS, text log on screen, %d s at the highest rate, Xvfb" % (10 * (len(s) - 1)),
                 "levels off: ≤ 65 MB, ≤ 100 kB more in the last minute",
                 "%.0f kB at the end, +%.0f kB in the last minute" % (s[-1], last_min) if last_min is not None else "%.0f kB" % s[-1],
                 "", "", verdict(None if last_min is None else s[-1] <= 65000 and last_min <= 100)))
row("whole receive path of one sensor reply (bench_decode)", "≤ 1 ms", "receive_us", "%.0f", "us", at_most("receive_us", 1000))
row("PauseMs(5000) CPU (bench_link)", "≤ 0.1 % of a core", "pause_pct", "%.2f", "%", at_most("pause_pct", 0.1))
row("trend: update with a day of history (bench_trend)", "< 2 ms", "trend_update", "%.3f", "ms", at_most("trend_update", 2))
row("trend: redraw of the chart (bench_trend)", "< 16 ms", "trend_redraw", "%.3f", "ms", at_most("trend_redraw", 16))
row("trend: memory of a day's history (bench_trend)", "< 30 MB", "trend_mb", "%.2f", "MB", at_most("trend_mb", 30))

print("| figure | goal | this run, median [min-max] | CuteCom | ratio | |")
print("|---|---|---|---|---|---|")
for r in rows:
    if r[2].startswith("-") and r[3] in ("", "-"):
        continue  # not measured in this run
    print("| " + " | ".join(r) + " |")
