#!/usr/bin/python3
"""What the web page costs in the reader, beside the native window, in one run.

Usage: bench/web_cpu.py SITE_DIR GLASSMAG_EXECUTABLE [SECONDS [RUNS]]

Serves SITE_DIR, opens the page in headless Chromium in a 1280 x 1024 window,
chooses text 1 and, while the reader types, sums the CPU time of Chromium's
renderer and GPU processes over SECONDS (10 by default) from /proc. At the
same time the native window runs the same text under Xvfb (1280 x 1024) and
its CPU time is summed over the same seconds. Prints a share of one core for
each, the page's own count of emulation time (the WebAssembly run between
two page frames, wall time: on a loaded machine it counts waiting too) and
how many frames it was handed and drew. With RUNS (1 by default) it does that
so many times, each with a fresh browser and window, and ends with the
medians: the machine is shared, single runs scatter.
"""
import statistics
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "web"))
from page_test import Browser, free_port, KEYS_FROM_MS  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def descendants(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        if parent == pid:
            out.append(int(entry))
            out += descendants(int(entry))
    return out


def kind(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            args = f.read().split(b"\0")
    except OSError:
        return None
    # Chromium rewrites its children's command lines into one string.
    found = re.search(rb"--type=([a-z-]+)", b" ".join(args))
    return found.group(1).decode() if found else "browser"


def measure(site, glassmag, seconds):
    """One run; prints its figures and returns them as {name: % of a core}."""
    figures = {}
    port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                               "--directory", site], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The native window, text 1 from frame 200 (as soon as the title takes keys).
    native = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", glassmag, "--keys", "200:1"],
                              env=dict(os.environ, SDL_AUDIODRIVER="dummy"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    browser = None
    try:
        time.sleep(1)
        browser = Browser(extra_args=["--window-size=1280,1024"])
        browser.call("Emulation.setDeviceMetricsOverride", width=1280, height=1024, deviceScaleFactor=1, mobile=False)
        browser.open(f"http://127.0.0.1:{port}/index.html")
        browser.wait_for(f"glassmag.emulated_ms > {KEYS_FROM_MS}", 30)
        browser.key("Digit1", "1", 49)
        time.sleep(4)  # the reader is in and typing
        processes = {p: kind(p) for p in [browser.process.pid] + descendants(browser.process.pid)}
        native_pids = [p for p in descendants(native.pid) if os.path.basename(os.readlink(f"/proc/{p}/exe")) == "glassmag"]
        before = {p: cpu_seconds(p) for p in list(processes) + native_pids}
        page_before = browser.evaluate("[glassmag.emulation_ms, glassmag.presented, glassmag.drawn]")
        start = time.time()
        time.sleep(seconds)
        elapsed = time.time() - start
        after = {p: cpu_seconds(p) for p in before}
        page_after = browser.evaluate("[glassmag.emulation_ms, glassmag.presented, glassmag.drawn, glassmag.shown]")
        by_kind = {}
        for p, k in processes.items():
            by_kind[k] = by_kind.get(k, 0) + after[p] - before[p]
        share = lambda cpu: 100 * cpu / elapsed  # noqa: E731
        print(f"over {elapsed:.1f} s of the reader at 1280 x 1024 ({page_after[3]['width']} x {page_after[3]['height']}):")
        for k in sorted(by_kind):
            figures[f"chromium {k}"] = share(by_kind[k])
        figures["page (renderer + GPU)"] = share(by_kind.get("renderer", 0) + by_kind.get("gpu-process", 0))
        figures["  of which emulation"] = share((page_after[0] - page_before[0]) / 1000)
        figures["frames handed a second"] = (page_after[1] - page_before[1]) / elapsed
        figures["frames drawn a second"] = (page_after[2] - page_before[2]) / elapsed
        if native_pids:
            figures["native window (Xvfb)"] = share(sum(after[p] - before[p] for p in native_pids))
        else:
            print("  native window: did not start")
        for name, value in figures.items():
            print(f"  {name:<24} {value:5.1f}" + (" % of a core" if "frames" not in name else ""))
    finally:
        if browser:
            browser.close()
        native.terminate()
        native.wait(10)
        server.terminate()
        server.wait(10)
    return figures


def main():
    site, glassmag = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    results = []
    for run in range(runs):
        with open("/proc/loadavg") as f:
            print(f"run {run + 1} of {runs} (load {f.read().split()[0]})")
        results.append(measure(site, glassmag, seconds))
    if runs > 1:
        print(f"medians of {runs} runs:")
        for name in results[0]:
            values = [r[name] for r in results if name in r]
            print(f"  {name:<24} {statistics.median(values):5.1f}" + (" % of a core" if "frames" not in name else ""))


if __name__ == "__main__":
    main()
