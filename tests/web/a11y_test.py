#!/usr/bin/python3
"""The page for every reader, in headless Chromium.

Usage: a11y_test.py SITE_DIR GLASSMAG_EXECUTABLE AXE_JS [SHOTS_DIR]

Checks:
- axe-core finds no violation of the WCAG 2.0, 2.1 and 2.2 A and AA rules on
  the page, the page with the make panel open (each of its tabs) and the text
  view, at a desktop and a phone size and at 400 % of the desktop;
- the text view reflows at all three (no scrolling sideways);
- the text view: T opens it, three headings, each text in its language, a
  word of text 3 found by the browser's find, Esc back to the magazine;
- the make panel's drop places open a file chooser from the keyboard;
- Chromium's accessibility tree holds the page being typed, line for line
  as `glassmag --print-texts` has it, within a frame of the reader's
  position;
- offline: once opened, the page (with a set of its own) runs again with
  the network off and the server gone; a new version of the site is taken
  on the next visit, and not in the middle of one.
SHOTS_DIR, when given, gets the text view at both sizes and a frame of the
reader with the text the accessibility tree held.
"""
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_test import Browser, free_port  # noqa: E402

AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"]
SIZES = {"desktop": (1280, 800, 1, False), "phone": (390, 844, 3, True),
         "zoom-400": (320, 200, 4, False)}  # the desktop zoomed to 400 %
LINE_BYTES = 64
LINE_PITCH_ROWS = 28


def serve(folder, port):
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                               "--directory", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 10
    while True:
        try:
            urllib.request.urlopen(f"http://127.0.0.1:{port}/").read()
            return server
        except OSError:
            if time.time() > deadline:
                raise
            time.sleep(0.1)


def stop(server):
    server.terminate()
    server.wait(10)


def printed_texts(glassmag, assets=None):
    """--print-texts as three lists of the reader's lines."""
    args = [glassmag, "--print-texts"] + (["--assets", assets] if assets else [])
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    parts = re.split(r"^\[text [123]\]\n", out, flags=re.M)[1:]
    parts = [part[:-1] for part in parts[:-1]] + parts[-1:]  # the blank line between texts
    return [part[:-1].split("\n") if part else [] for part in parts]


def page_lines(lines, start, offset):
    """The lines of the page from byte `start` typed up to `offset`, as the
    text layer should hold them (empty lines are no text)."""
    out = []
    line = start // LINE_BYTES
    while line * LINE_BYTES < offset:
        end = min(offset, (line + 1) * LINE_BYTES) - line * LINE_BYTES
        out.append((lines[line] if line < len(lines) else "")[:end])
        line += 1
    # As a screen reader gets it: runs of spaces are one, empty lines are no text.
    return [" ".join(text.split()) for text in out if text.strip()]


def axe(browser, axe_source, what, check):
    browser.evaluate(axe_source + ";true")
    result = browser.evaluate(
        "axe.run(document, { runOnly: { type: 'tag', values: %s } }).then((r) => ({ passes: r.passes.length, "
        "violations: r.violations.map((v) => ({ id: v.id, impact: v.impact, "
        "nodes: v.nodes.map((n) => n.target.join(' ') + ': ' + n.failureSummary) })) }))" % AXE_TAGS)
    violations = result["violations"]
    details = "; ".join(f"{v['id']} ({v['impact']}): {v['nodes'][:3]}" for v in violations)
    check(violations == [] and result["passes"] > 0,
          f"axe, {what}: {len(violations)} violations, {result['passes']} rules passed {details}")


def set_size(browser, name):
    width, height, scale, mobile = SIZES[name]
    browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                 mobile=mobile)


def screenshot(browser, path):
    if path:
        data = browser.call("Page.captureScreenshot", format="png")["data"]
        open(path, "wb").write(base64.b64decode(data))


def key(browser, code, key_text, key_code):
    browser.key(code, key_text, key_code)


def check_page_sizes(browser, base, axe_source, shots, check):
    for size in SIZES:
        set_size(browser, size)
        browser.open(base)
        check(bool(browser.wait_for("glassmag.state === 'running' && glassmag.drawn > 0", 30)),
              f"{size}: the page runs")
        axe(browser, axe_source, f"{size}, the page", check)

        browser.evaluate("document.getElementById('make-toggle').click(); true")
        browser.wait_for("!document.getElementById('make').hidden", 5)
        for tab in ("text1", "files", "publish"):
            browser.evaluate(f"document.querySelector('#make nav button[data-tab={tab}]').click(); true")
            browser.wait_for(f"document.querySelector('#make nav button[data-tab={tab}]').ariaPressed === 'true'", 5)
            axe(browser, axe_source, f"{size}, the make panel's {tab} tab", check)
        if size == "desktop":
            check_drop_place_keys(browser, check)
            check_font_offer(browser, axe_source, check)
        browser.evaluate("document.getElementById('make-toggle').click(); true")

        key(browser, "KeyT", "t", 84)
        shown = browser.wait_for("!document.getElementById('text-view').hidden", 5)
        check(bool(shown), f"{size}: T opens the text view")
        axe(browser, axe_source, f"{size}, the text view", check)
        wide = browser.evaluate("(() => { const v = document.getElementById('text-view'); "
                                "return [v.scrollWidth, v.clientWidth]; })()")
        check(wide[0] <= wide[1], f"{size}: the text view reflows, no scrolling sideways ({wide})")
        screenshot(browser, shots and os.path.join(shots, f"text-view-{size}.png"))
        if size == "desktop":
            check_text_view(browser, check)
        key(browser, "Escape", "Escape", 27)
        check(bool(browser.wait_for("document.getElementById('text-view').hidden && glassmag.state === 'running'", 5)),
              f"{size}: Esc closes the text view, the magazine runs on")
    browser.call("Emulation.clearDeviceMetricsOverride")


def check_drop_place_keys(browser, check):
    # The file chooser's opening, seen where the page asks for it.
    browser.evaluate("""(() => {
      const click = HTMLInputElement.prototype.click;
      HTMLInputElement.prototype.click = function () { window.chooserOpened = this.type; };
      window.restoreClick = () => { HTMLInputElement.prototype.click = click; };
      document.querySelector('#make nav button[data-tab=files]').click();
      document.querySelector('#make .place').focus();
      return true;
    })()""")
    key(browser, "Enter", "Enter", 13)
    opened = browser.wait_for("window.chooserOpened === 'file'", 5)
    browser.evaluate("restoreClick(), true")
    check(bool(opened), "a drop place opens the file chooser from the keyboard (Enter)")


def check_font_offer(browser, axe_source, check):
    """The font offered for a code page the font cannot speak, under axe; then the page as it was."""
    pick = """(() => { const s = document.querySelector('#make select[aria-label="code page"]');
      s.value = '%s'; s.dispatchEvent(new Event('change', { bubbles: true })); return true; })()"""
    browser.evaluate("document.querySelector('#make nav button[data-tab=files]').click(); true")
    browser.evaluate(pick % "866")
    shown = browser.wait_for("document.querySelector('#make [data-offer=font]:not([hidden]) img') !== null", 10)
    check(bool(shown), "picking code page 866 over the magazine's font shows the font offered for it")
    axe(browser, axe_source, "desktop, the make panel's font offer", check)
    browser.evaluate(pick % "437")
    browser.wait_for("document.querySelector('#make [data-offer=font]').hidden", 10)


def check_text_view(browser, check):
    view = browser.evaluate("""(() => {
      const v = document.getElementById('text-view');
      return { headings: [...v.querySelectorAll('h2')].map((h) => h.textContent),
               langs: [...v.querySelectorAll('article')].map((a) => a.lang),
               paragraphs: v.querySelectorAll('article p').length,
               focus: document.activeElement.id,
               state: glassmag.state };
    })()""")
    check(view["headings"] == ["Text 1", "Text 2", "Text 3"], f"text view: three headings {view['headings']}")
    check(view["langs"] == ["en", "en", "fi"], f"text view: each text in its language {view['langs']}")
    check(view["paragraphs"] > 30, f"text view: the texts in paragraphs ({view['paragraphs']})")
    check(view["focus"] == "text-view-title", f"text view: takes the focus ({view['focus']})")
    found = browser.evaluate("window.getSelection().removeAllRanges(), window.find('lämpömittari')")
    where = browser.evaluate("(window.getSelection().anchorNode || {}).parentElement?.closest('article')?.lang")
    check(found and where == "fi", f"find-in-page finds a word of text 3 in the text view ({found}, {where})")


# Where the reader types, as the text layer knows it: told by the run's worker
# (once a second within a page), or read from the module where the page runs it.
READER = "(glassmag.reader || [0, 1, 2, 3, 4].map((f) => module._glassmag_reader(f)))"


def check_text_layer(browser, base, glassmag, shots, check):
    texts = printed_texts(glassmag)  # first: the tree is read right after the reader has typed enough
    browser.open(base)
    browser.wait_for("glassmag.state === 'running' && glassmag.drawn > 0", 30)
    time.sleep(3)  # the title takes keys
    key(browser, "Digit3", "3", 51)
    # Row 6 or below: text 3's second line is blank, so five lines with words
    # are typed only once the reader has reached its seventh.
    ok = browser.wait_for(f"{READER}[0] === 2 && {READER}[2] >= 6 * 28", 60)
    check(bool(ok), "text 3 is being typed")
    browser.call("Accessibility.enable")
    # Chromium brings its accessibility tree up to date with the page a moment
    # after the page changed, and the reader moves on meanwhile: a tree that
    # is one telling behind is looked at again, a few times.
    for _ in range(5):
        before = browser.evaluate(f"{READER}.slice(1, 4)")
        tree = browser.call("Accessibility.getFullAXTree")["nodes"]
        after = browser.evaluate(f"{READER}.slice(1, 4)")
        held = layer_lines(tree)
        # The page's start as read before and after the tree: at a line's end the
        # reader may move down a row between the two reads.
        starts = {state[0] - state[2] - (state[1] // LINE_PITCH_ROWS) * LINE_BYTES for state in (before, after)}
        candidates = [page_lines(texts[2], start, offset)
                      for start in starts for offset in range(before[0] - 1, after[0] + 2)]
        matched = held in candidates
        if matched:
            break
        time.sleep(0.1)
    screenshot(browser, shots and os.path.join(shots, "reader-frame.png"))
    check(matched and len(held) >= 5,
          f"the accessibility tree holds the page typed so far (offset {before[0]}..{after[0]}, {len(held)} lines): "
          f"{held[-2:]}"
          + ("" if matched else f" (expected one of {[c[-2:] for c in candidates]})"))
    if shots:
        open(os.path.join(shots, "reader-frame.txt"), "w").write("\n".join(held) + "\n")
    lang = browser.evaluate("document.getElementById('text-page').lang")
    check(lang == "fi", f"the text layer says the page's language ({lang})")
    focus = browser.evaluate("document.activeElement === document.body")
    check(focus, "the text layer takes no focus")


def layer_lines(nodes):
    by_id = {node["nodeId"]: node for node in nodes}
    region = next((n for n in nodes if (n.get("name") or {}).get("value") == "The magazine's page as text"), None)
    if region is None:
        return []
    out = []

    def walk(node, in_news):
        role = (node.get("role") or {}).get("value")
        name = (node.get("name") or {}).get("value", "")
        live = any(p.get("name") == "live" for p in node.get("properties", []))
        if role == "StaticText" and not in_news:
            out.append(name)
            return
        for child in node.get("childIds", []):
            if child in by_id:
                walk(by_id[child], in_news or live)

    walk(region, False)
    return out


def make_own_site(site, glassmag, work):
    """The site as the make panel publishes it: a set of its own inside."""
    own = os.path.join(work, "own-site")
    shutil.copytree(site, own)
    raw = os.path.join(work, "raw")
    subprocess.run([glassmag, "--export-assets", raw, "--raw"], check=True, stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(raw, "text3.bin"), os.path.join(raw, "text1.bin"))
    with zipfile.ZipFile(os.path.join(own, "assets.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(os.listdir(raw)):
            z.write(os.path.join(raw, name), name)
    page = os.path.join(own, "index.html")
    html = open(page, encoding="utf-8").read().replace(
        "<title>glassmag</title>", '<title>glassmag</title>\n<meta name="glassmag-assets" content="assets.zip">')
    open(page, "w", encoding="utf-8").write(html)
    restamp(own, "own1")
    return own


def restamp(folder, version):
    worker = os.path.join(folder, "service_worker.js")
    text = open(worker).read()
    start = text.index("const kVersion = kCachePrefix + '") + len("const kVersion = kCachePrefix + '")
    end = text.index("'", start)
    open(worker, "w").write(text[:start] + version + text[end:])


def worker_states(browser):
    """The site's service workers as the browser has them, for a failure's message."""
    try:
        return browser.evaluate(
            "navigator.serviceWorker.getRegistration().then((r) => r ? ['installing', 'waiting', 'active'].map((k) => "
            "k + ': ' + (r[k] ? r[k].state + ' ' + r[k].scriptURL.split('/').pop() : 'none')).join(', ') : 'none')")
    except RuntimeError as error:
        return f"the workers could not be read: {str(error)[-120:]}"


def check_offline(browser, site, glassmag, work, check):
    own = make_own_site(site, glassmag, work)
    port = free_port()
    base = f"http://127.0.0.1:{port}/index.html"
    server = serve(own, port)
    try:
        browser.open(base)
        ready = browser.wait_for("navigator.serviceWorker.ready.then((r) => r.active !== null)", 30)
        check(bool(ready), "the service worker is installed on the first visit")
        browser.wait_for("glassmag.set !== null && glassmag.set.usable", 30)
        own_text = browser.evaluate("module.UTF8ToString(module._glassmag_text(0))")
        stop(server)
        browser.call("Network.enable")
        browser.call("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1,
                     uploadThroughput=-1)
        browser.open(base)
        runs = browser.wait_for("glassmag.state === 'running' && glassmag.drawn > 0", 30)
        text = browser.evaluate("module && module.UTF8ToString(module._glassmag_text(0))")
        first = printed_texts(glassmag)[2][0]
        check(bool(runs) and text == own_text and text.startswith(first),
              f"offline, server gone: a reload runs the magazine with the site's own set ({runs}, "
              f"{(text or '')[:40]!r}, {own_text[:40]!r})")
        browser.call("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1,
                     uploadThroughput=-1)

        # A new version on the server: not taken during this visit, taken on the next.
        page = os.path.join(own, "index.html")
        html = open(page, encoding="utf-8").read().replace("<title>glassmag</title>",
                                                            '<title>glassmag</title>\n<meta name="site-mark" content="2">')
        open(page, "w", encoding="utf-8").write(html)
        restamp(own, "own2")
        server = serve(own, port)
        browser.open(base)
        waiting = browser.wait_for("navigator.serviceWorker.getRegistration().then((r) => r.update().then(() => "
                                   "r.waiting !== null || (r.installing !== null && false)))", 30)
        waiting = waiting or browser.wait_for("navigator.serviceWorker.getRegistration().then((r) => r.waiting !== null)",
                                              30)
        mark = browser.evaluate("document.querySelector('meta[name=site-mark]') !== null")
        check(bool(waiting) and not mark, "the new version waits while the old one is open" +
              ("" if waiting and not mark else f" (page marked new: {mark}; {worker_states(browser)})"))
        browser.open("about:blank")
        time.sleep(1)
        browser.open(base)
        mark = browser.wait_for("document.querySelector('meta[name=site-mark]') !== null", 10)
        runs = browser.wait_for("glassmag.state === 'running' && glassmag.drawn > 0", 30)
        check(bool(mark) and bool(runs), "the next visit runs the new version" +
              ("" if mark and runs else f" (marked {mark}, running {runs}; {worker_states(browser)})"))
    finally:
        stop(server)


def main():
    site, glassmag, axe_js = sys.argv[1:4]
    shots = sys.argv[4] if len(sys.argv) > 4 else None
    if shots:
        os.makedirs(shots, exist_ok=True)
    axe_source = open(axe_js, encoding="utf-8").read()
    failures = []

    def check(ok, what):
        print(("ok    " if ok else "FAIL  ") + what, flush=True)
        if not ok:
            failures.append(what)

    work = tempfile.TemporaryDirectory()
    served = os.path.join(work.name, "site")
    shutil.copytree(site, served)
    port = free_port()
    server = serve(served, port)
    browser = Browser()
    try:
        base = f"http://127.0.0.1:{port}/index.html"
        check_page_sizes(browser, base, axe_source, shots, check)
        check_text_layer(browser, base, glassmag, shots, check)
    finally:
        browser.close()
        stop(server)
    browser = Browser()
    try:
        check_offline(browser, site, glassmag, work.name, check)
    finally:
        browser.close()
    if failures:
        print(f"{len(failures)} failed", flush=True)
        sys.exit(1)
    print("all checks passed", flush=True)


if __name__ == "__main__":
    main()
