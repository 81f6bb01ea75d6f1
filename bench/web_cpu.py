#!/usr/bin/python3
"""What the web page costs in the reader, beside the native window, in one run.

Usage: bench/web_cpu.py SITE_DIR[,SITE_DIR...] GLASSMAG_EXECUTABLE|- [SECONDS [RUNS]]

Serves SITE_DIR, opens the page in headless Chromium in a 1280 x 1024 window,
chooses text 1 and, while the reader types, sums the CPU time of all of
Chromium's processes (browser, GPU, renderers, utilities; renderer and GPU
apart as well) over SECONDS (10 by default) from /proc, with the pictures
drawn a second and the sound's underruns (the worklet's count of running
dry). Then the page on the title with nothing pressed (a still picture,
sound playing). Unless GLASSMAG_EXECUTABLE is "-", at the
same time the native window runs the same text under Xvfb (1280 x 1024) and
its CPU time is summed over the same seconds. Prints a share of one core for
each, the page's own count of emulation time (the WebAssembly run between
two page frames, wall time: on a loaded machine it counts waiting too) and
how many frames it was handed and drew. In the same run it measures two
reference pages in the same window, so that Chromium's own share is seen:
an empty requestAnimationFrame loop, and a 640 x 480 canvas shown in the
page's box (1280 x 960) whose quarter (160 x 480, about what the reader's
band changes) is redrawn at every page frame with nothing else going on,
once from the page's main thread and once from a worker that was given the
canvas (OffscreenCanvas, the worker's own animation frames).
Then the page in the reader and the two quarter references once more, side
by side: each in a browser of its own, all over the same seconds. The
machine here is shared and its speed moves from minute to minute, which
moves pages measured in turn by more than they differ; measured at the same
time, all three see the same machine, and their ratios scatter little.
At the end it runs bench/web_emulation.js (the page's own run in node, CPU
time, no browser) for the emulation's cost without the browser's. With RUNS (1 by default) it does that
so many times, each with a fresh browser and window, and ends with the
medians: the machine is shared, single runs scatter. Several sites, comma
separated, are measured in turn in every run (a site may carry a query for
its page, as SITE_DIR?fit, or SITE_DIR?mainthread for the run on the page's
main thread instead of the canvas's worker).
"""
import statistics
import os
import re
import signal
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


def thread_seconds(pid):
    """CPU seconds of each of a process's threads, summed by thread name."""
    out = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            out[name] = out.get(name, 0) + cpu_seconds(f"{pid}/task/{tid}")
        except OSError:
            continue
    return out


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


REFERENCE_PAGE = """<!doctype html>
<body style="margin:0;background:#000">
<canvas id="c" width="640" height="480"
 style="position:absolute;left:0;top:32px;width:1280px;height:960px;image-rendering:pixelated"></canvas>
<script id="draw" type="text/plain">
function quarters(context, next) {
  const images = [0, 1].map((k) => {
    const image = new ImageData(640, 480);
    for (let i = 0; i < image.data.length; i += 4) {
      image.data[i] = 255 * k; image.data[i + 1] = (i >> 4) & 255; image.data[i + 3] = 255;
    }
    return image;
  });
  let frame = 0;
  const tick = () => {
    frame++;
    if (context) context.putImageData(images[frame & 1], 0, 0, 240, 0, 160, 480);
    next(tick);
  };
  next(tick);
}
</script>
<script>
const canvas = document.getElementById('c');
const code = document.getElementById('draw').textContent;
if (location.search.includes('worker')) {
  const worker = new Worker(URL.createObjectURL(new Blob([code +
    'onmessage = (e) => quarters(e.data.getContext("2d", { alpha: false, desynchronized: true }),' +
    ' (f) => requestAnimationFrame(f));'], { type: 'text/javascript' })));
  const offscreen = canvas.transferControlToOffscreen();
  worker.postMessage(offscreen, [offscreen]);
} else {
  eval(code);
  quarters(location.search.includes('draw') ? canvas.getContext('2d', { alpha: false, desynchronized: true }) : null,
           (f) => requestAnimationFrame(f));
}
</script>
</body>
"""

REFERENCES = (("reference: empty loop", ""), ("reference: a quarter drawn", "?draw"),
              ("reference: a quarter, worker", "?worker"))


def query_of(site):
    """A site may be named with a query for its page: SITE_DIR?present=main."""
    return "?" + site.split("?", 1)[1] if "?" in site else ""


def unit(name):
    return "" if "frames" in name or "second" in name or "underruns" in name else " % of a core"


def serve(folder):
    port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                               "--directory", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return port, server


def chromium_processes(browser):
    """Every process of the browser: its own, GPU, renderers, utilities."""
    return {p: kind(p) for p in [browser.process.pid] + descendants(browser.process.pid)}


# The page's counts and the page time they were taken at: with the run in a
# worker they come a few times a second (glassmag.counted_ms), so rates are
# over the page's own interval, not the benchmark's.
COUNTED_AT = "(glassmag.counted_ms || performance.now())"


def cpu_spent(before):
    """CPU seconds the processes of BEFORE ({pid: CPU seconds then}) have
    taken since; one that ended meanwhile counts nothing."""
    spent = 0
    for p, then in before.items():
        try:
            spent += cpu_seconds(p) - then
        except OSError:
            continue
    return spent


def chromium_share(browser, seconds, threads=None):
    """% of a core that all of Chromium's processes took over SECONDS; with
    THREADS (a dict), the renderer's and GPU process's threads' shares too."""
    processes = chromium_processes(browser)
    before = {p: cpu_seconds(p) for p in processes}
    watched = [p for p, k in processes.items() if k in ("renderer", "gpu-process")]
    threads_before = {p: thread_seconds(p) for p in watched}
    start = time.time()
    time.sleep(seconds)
    elapsed = time.time() - start
    spent = cpu_spent(before)
    if threads is not None:
        for p in watched:
            for name, cpu in thread_seconds(p).items():
                key = f"{processes[p]}: {name}"
                threads[key] = threads.get(key, 0) + 100 * (cpu - threads_before[p].get(name, 0)) / elapsed
    return 100 * spent / elapsed


def measure_reference(seconds):
    """Chromium's own share: the reference pages, empty and drawing."""
    figures = {}
    details = {}
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(REFERENCE_PAGE)
        port, server = serve(folder)
        try:
            for name, query in REFERENCES:
                time.sleep(0.5)
                browser = open_page(port, query)
                try:
                    time.sleep(2)
                    threads = {}
                    figures[name] = chromium_share(browser, seconds, threads)
                    details[name] = threads
                finally:
                    browser.close()
        finally:
            server.terminate()
            server.wait(10)
    for name, value in figures.items():
        print(f"  {name:<28} {value:5.1f} % of a core (all of Chromium)")
        for thread, share in sorted(details[name].items(), key=lambda item: -item[1]):
            if share >= 0.3:
                print(f"      {thread:<34} {share:5.1f} % of a core")
    return figures


def measure_still(site, seconds):
    """The page on the title, nothing pressed: the picture stands still."""
    port, server = serve(site.split("?")[0])
    browser = None
    try:
        browser = open_page(port, query_of(site), ["--autoplay-policy=no-user-gesture-required"])
        browser.wait_for(f"glassmag.emulated_ms > {KEYS_FROM_MS}", 30)
        time.sleep(2)
        page_before = browser.evaluate("[glassmag.presented, glassmag.drawn, glassmag.audio && glassmag.audio.underruns, "
                                       f"{COUNTED_AT}]")
        share = chromium_share(browser, seconds)
        page_after = browser.evaluate("[glassmag.presented, glassmag.drawn, glassmag.audio !== null, "
                                      f"glassmag.audio && glassmag.audio.underruns, {COUNTED_AT}]")
        elapsed = (page_after[4] - page_before[3]) / 1000
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait(10)
    figures = {"page on the still title": share,
               "  runs woken a second": (page_after[0] - page_before[0]) / elapsed,
               "  pictures drawn a second": (page_after[1] - page_before[1]) / elapsed}
    if page_after[3] is not None and page_before[2] is not None:
        figures["  sound underruns (gaps)"] = page_after[3] - page_before[2]
    print(f"the still title ({'sound playing' if page_after[2] else 'no sound'}):")
    for name, value in figures.items():
        print(f"  {name:<28} {value:5.1f}" + unit(name))
    return figures


def open_page(port, query="", extra_args=()):
    """A browser in the benchmark's window on the page served at PORT."""
    browser = Browser(extra_args=["--window-size=1280,1024", *extra_args])
    try:
        browser.call("Emulation.setDeviceMetricsOverride", width=1280, height=1024, deviceScaleFactor=1,
                     mobile=False)
        browser.open(f"http://127.0.0.1:{port}/index.html{query}")
    except BaseException:
        browser.close()  # no browser left running behind a failed start
        raise
    return browser


def measure_side_by_side(site, seconds):
    """The page in the reader and the two quarter references, each in a
    browser of its own, over the same SECONDS: the machine's speed moves
    from minute to minute here, and it moves all three alike."""
    port, server = serve(site.split("?")[0])
    folder = tempfile.TemporaryDirectory()
    with open(os.path.join(folder.name, "index.html"), "w") as f:
        f.write(REFERENCE_PAGE)
    reference_port, reference_server = serve(folder.name)
    browsers = {}
    try:
        browsers["page"] = open_page(port, query_of(site))
        for name, query in SIDE_BY_SIDE:
            browsers[name] = open_page(reference_port, query)
        browsers["page"].wait_for(f"glassmag.emulated_ms > {KEYS_FROM_MS}", 30)
        browsers["page"].key("Digit1", "1", 49)
        time.sleep(4)  # the reader is in and typing
        before = {name: {p: cpu_seconds(p) for p in chromium_processes(b)} for name, b in browsers.items()}
        start = time.time()
        time.sleep(seconds)
        elapsed = time.time() - start
        figures = {f"side by side: {name}": 100 * cpu_spent(then) / elapsed for name, then in before.items()}
    finally:
        for browser in browsers.values():
            browser.close()
        for each in (server, reference_server):
            each.terminate()
            each.wait(10)
        folder.cleanup()
    print(f"side by side, the same {seconds:g} s:")
    for name, value in figures.items():
        print(f"  {name:<36} {value:5.1f} % of a core (all of its Chromium)")
    return figures


# The references measured at the same time as the page: the two that draw.
SIDE_BY_SIDE = [(name.removeprefix("reference: "), query) for name, query in REFERENCES if query]


def end_group(process):
    """Ends a process started in a session of its own, and everything it started."""
    for sent in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sent)
        except ProcessLookupError:
            break
        try:
            process.wait(5)
            # The leader is gone; its group may not be yet (Xvfb ends on its own signal).
            deadline = time.time() + 5
            while time.time() < deadline:
                os.killpg(process.pid, 0)
                time.sleep(0.1)
        except (subprocess.TimeoutExpired, ProcessLookupError):
            continue


def measure(site, glassmag, seconds):
    """One run; prints its figures and returns them as {name: % of a core}."""
    figures = {}
    port, server = serve(site.split("?")[0])
    # The native window, text 1 from frame 200 (as soon as the title takes keys).
    # In a process group of its own: xvfb-run is a script, and ending it
    # alone would leave Xvfb and the window running.
    native = None
    if glassmag != "-":
        native = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", glassmag, "--keys", "200:1"],
                                  env=dict(os.environ, SDL_AUDIODRIVER="dummy"), start_new_session=True,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    browser = None
    try:
        time.sleep(1)
        browser = open_page(port, query_of(site))
        browser.wait_for(f"glassmag.emulated_ms > {KEYS_FROM_MS}", 30)
        browser.key("Digit1", "1", 49)
        time.sleep(4)  # the reader is in and typing
        processes = chromium_processes(browser)
        native_pids = [] if native is None else [
            p for p in descendants(native.pid) if os.path.basename(os.readlink(f"/proc/{p}/exe")) == "glassmag"]
        before = {p: cpu_seconds(p) for p in list(processes) + native_pids}
        watched = [p for p, k in processes.items() if k in ("renderer", "gpu-process")]
        threads_before = {p: thread_seconds(p) for p in watched}
        page_before = browser.evaluate("[glassmag.emulation_ms, glassmag.presented, glassmag.drawn, "
                                       f"glassmag.audio && glassmag.audio.underruns, {COUNTED_AT}]")
        start = time.time()
        time.sleep(seconds)
        elapsed = time.time() - start
        after = {}
        for p in before:
            try:
                after[p] = cpu_seconds(p)
            except OSError:
                after[p] = before[p]  # ended meanwhile
        threads = {}
        for p in watched:
            for name, cpu in thread_seconds(p).items():
                key = f"{processes[p]}: {name}"
                threads[key] = threads.get(key, 0) + cpu - threads_before[p].get(name, 0)
        page_after = browser.evaluate("[glassmag.emulation_ms, glassmag.presented, glassmag.drawn, glassmag.shown, "
                                      f"glassmag.audio && glassmag.audio.underruns, {COUNTED_AT}]")
        counted_s = (page_after[5] - page_before[4]) / 1000
        by_kind = {}
        for p, k in processes.items():
            by_kind[k] = by_kind.get(k, 0) + after[p] - before[p]
        share = lambda cpu: 100 * cpu / elapsed  # noqa: E731
        print(f"over {elapsed:.1f} s of the reader at 1280 x 1024 ({page_after[3]['width']} x {page_after[3]['height']}):")
        for k in sorted(by_kind):
            figures[f"chromium {k}"] = share(by_kind[k])
        figures["page (all of Chromium)"] = share(sum(by_kind.values()))
        figures["page (renderer + GPU)"] = share(by_kind.get("renderer", 0) + by_kind.get("gpu-process", 0))
        figures["  of which emulation"] = 100 * (page_after[0] - page_before[0]) / 1000 / counted_s
        figures["frames handed a second"] = (page_after[1] - page_before[1]) / counted_s
        figures["frames drawn a second"] = (page_after[2] - page_before[2]) / counted_s
        if page_after[4] is not None and page_before[3] is not None:
            figures["sound underruns (gaps)"] = page_after[4] - page_before[3]
        if native_pids:
            figures["native window (Xvfb)"] = share(sum(after[p] - before[p] for p in native_pids))
        elif native is not None:
            print("  native window: did not start")
        for name, cpu in sorted(threads.items(), key=lambda item: -item[1]):
            if share(cpu) >= 0.3:
                figures[f"  {name}"] = share(cpu)
        for name, value in figures.items():
            print(f"  {name:<24} {value:5.1f}" + unit(name))
    finally:
        if browser:
            browser.close()
        if native is not None:
            end_group(native)
        server.terminate()
        server.wait(10)
    return figures


def main():
    sites, glassmag = sys.argv[1].split(","), sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    # More than one site (SITE,SITE...): each in turn in every run, its figures named after it.
    tags = [f"[{os.path.basename(os.path.normpath(s.split('?')[0]))}{query_of(s)}] " if len(sites) > 1 else ""
            for s in sites]
    results = []
    for run in range(runs):
        with open("/proc/loadavg") as f:
            print(f"run {run + 1} of {runs} (load {f.read().split()[0]})")
        figures = {}
        for site, tag in zip(sites, tags):
            print(tag.strip())
            figures.update({tag + k: v for k, v in measure(site, glassmag, seconds).items()})
            figures.update({tag + k: v for k, v in measure_still(site, seconds).items()})
            figures.update({tag + k: v for k, v in measure_side_by_side(site, seconds).items()})
        figures.update(measure_reference(seconds))
        results.append(figures)
    for site in sorted({s.split("?")[0] for s in sites}):
        measure_emulation(site)
    if runs > 1:
        print(f"medians of {runs} runs:")
        for name in results[0]:
            values = [r[name] for r in results if name in r]
            print(f"  {name:<24} {statistics.median(values):5.1f}" + unit(name))
    for tag in tags:
        for name, over in (("page (all of Chromium)", "reference: a quarter drawn"),
                           ("page (all of Chromium)", "reference: a quarter, worker"),
                           ("page on the still title", "reference: empty loop")):
            ratios = [r[tag + name] / r[over] for r in results if tag + name in r and r.get(over)]
            if ratios:
                print(f"  {tag}{name} / {over}: {statistics.median(ratios):.2f} (median of the runs' own ratios)")
        for over in ("a quarter drawn", "a quarter, worker"):
            ratios = [r[tag + "side by side: page"] / r[tag + "side by side: " + over] for r in results
                      if r.get(tag + "side by side: " + over)]
            if ratios:
                print(f"  {tag}side by side, page / {over}: {statistics.median(ratios):.2f} "
                      f"(median of the runs' own ratios; {min(ratios):.2f} to {max(ratios):.2f})")


def measure_emulation(site):
    """The page's own run in node: CPU time, which the page cannot count itself."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web_emulation.js")
    try:
        out = subprocess.run(["node", "--no-experimental-fetch", script, site], capture_output=True, text=True,
                             timeout=300)
    except (OSError, subprocess.TimeoutExpired) as error:
        print(f"the page's run in node: not measured ({error})")
        return
    print("the page's run in node (no browser): " + (out.stdout or out.stderr).strip())


if __name__ == "__main__":
    main()
