#!/usr/bin/python3
"""The web page in headless Chromium, against the native build.

Usage: page_test.py SITE_DIR GLASSMAG_EXECUTABLE

Serves SITE_DIR with python3's http.server on 127.0.0.1, drives Chromium
through its DevTools protocol and checks:
- test mode: frame N of a key script on the canvas equals the native
  `--headless --shots` frame N, pixel for pixel, for a table of runs;
- test mode refuses bad arguments with a message;
- normal mode shows the title within a few seconds, and after a key the
  audio worklet has played the card's sound (its frame count and level);
- the site is at most 1.5 MB gzipped;
- clear words: a zip's lie, a zip with no set file, an oversized file (one
  finding each), a missing or broken wasm, the page opened from disk;
- one 4:3 box for every mode at phone and laptop sizes, re-laid out on a new
  pixel ratio; buttons of at least 44 CSS px; the end page's touch buttons;
- the make panel: an edit restarts the magazine at its text, findings at
  their lines, 6-bit colours, drop places; a reload keeps the edit; the
  downloaded set checks clean natively and gives the page's frames, and so
  does the downloaded site; starting over asks first;
- nothing typed is lost: a reload or a closed tab right after typing;
- two tabs take turns, and "start over" in one is not undone by the other;
- publishing from a published site, two generations deep: the same set and
  site byte for byte, the text as typed; a visitor sees no report unless the
  set cannot run; a set dropped on the page is reported in the panel;
- a damaged PNG is said in the native checker's words;
- another alphabet: picking code page 866 over the stock font says why it
  cannot be taken and offers the example font; a set made with it and typed
  in Cyrillic runs natively frame for frame the same, and carries its page;
- at phone and desktop sizes, panel open or closed, the buttons cover
  nothing of the picture (screenshots into $GLASSMAG_WEB_SHOTS if set).
"""
import base64
import contextlib
import gzip
import io
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
import zipfile

import websocket

MAX_SITE_GZIPPED_BYTES = 1_500_000
TITLE_WITHIN_S = 5.0
KEYS_FROM_MS = 5000  # emulated: the title is in and takes keys

# name, key script, frames, date, card
FRAME_CASES = [
    ("title", "", 300, "2026-03-01", True),
    ("reader", "200:2", 1500, "2026-03-01", True),
    ("picture", "200:1 700:tab", 1000, "2026-06-15", True),
    ("seasonal", "200:3", 1200, "2026-12-24", True),
    ("no card", "150:1", 900, "2026-03-01", False),
    ("held key", "200:2 500:+space 800:-space", 1100, "2026-03-01", True),
]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Page:
    """One page (a tab) of the browser, spoken to over its DevTools socket."""

    def __init__(self, socket_url):
        self.socket = websocket.create_connection(socket_url, timeout=60, suppress_origin=True)
        self.next_id = 0
        self.call("Page.enable")

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", url=url)
        self.wait_for("document.readyState === 'complete' && window.glassmag !== undefined", 30)

    def wait_for(self, expression, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.05)
        return None

    def type_text(self, selector, text):
        """Types `text` at the start of a text field, as a keyboard would (input events)."""
        self.evaluate(f"(() => {{ const a = document.querySelector('{selector}'); a.focus(); "
                      "a.setSelectionRange(0, 0); })()")
        self.call("Input.insertText", text=text)


class Browser(Page):
    """One headless Chromium with one page; more tabs on request."""

    def __init__(self, chromium="chromium", extra_args=()):
        # Chromium may still be writing its profile while it shuts down.
        self.profile = tempfile.TemporaryDirectory(ignore_cleanup_errors=True)
        self.process = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1",
             "--user-data-dir=" + self.profile.name, *extra_args, "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        port_file = os.path.join(self.profile.name, "DevToolsActivePort")
        deadline = time.time() + 30
        while not os.path.exists(port_file) or not open(port_file).read().strip():
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("chromium did not start")
            time.sleep(0.1)
        self.port = int(open(port_file).read().split()[0])
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list"))
        page = next(t for t in targets if t["type"] == "page")
        super().__init__(page["webSocketDebuggerUrl"])

    def new_tab(self, url):
        """A second tab (in a window of its own, so that both are shown) at `url`."""
        target = self.call("Target.createTarget", url="about:blank", newWindow=True)["targetId"]
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list"))
        tab = Page(next(t for t in targets if t["id"] == target)["webSocketDebuggerUrl"])
        tab.target = target
        tab.open(url)
        return tab

    def close_tab(self, tab):
        """Closes a tab as its user would: the page goes away at once."""
        with contextlib.suppress(Exception):
            tab.socket.close()
        self.call("Target.closeTarget", targetId=tab.target)

    def key(self, code, key, key_code):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, code=code, key=key, windowsVirtualKeyCode=key_code)

    def tap_at(self, x, y):
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def tap(self, selector):
        box = self.evaluate(f"(() => {{ const r = document.querySelector('{selector}').getBoundingClientRect(); "
                            "return [r.x + r.width / 2, r.y + r.height / 2, r.width]; })()")
        if not box[2]:
            raise RuntimeError(f"{selector} is not shown")
        self.tap_at(box[0], box[1])

    def choose_files(self, selector, paths):
        document = self.call("DOM.getDocument")
        node = self.call("DOM.querySelector", nodeId=document["root"]["nodeId"], selector=selector)
        self.call("DOM.setFileInputFiles", nodeId=node["nodeId"], files=paths)

    def drop(self, path):
        data = {"items": [], "files": [path], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.call("Input.dispatchDragEvent", type=kind, x=300, y=300, data=data)

    def close(self):
        with contextlib.suppress(Exception):
            self.socket.close()
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(10)
        # What it started and left behind (its group is its own).
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.process.pid, signal.SIGKILL)
        self.profile.cleanup()


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b"P6" and fields[3] == b"255", path
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def native_frame(glassmag, keys, frames, date, card, work, assets=None):
    shots = tempfile.mkdtemp(dir=work)
    args = [glassmag, "--headless", "--frames", str(frames), "--date", date, "--shots", shots,
            "--shot-format", "ppm", "--shot-frames", f"{frames}-{frames}"]
    if assets:
        args += ["--assets", assets]
    if keys:
        args += ["--keys", keys]
    if not card:
        args.append("--no-card")
    subprocess.run(args, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    names = sorted(os.listdir(shots))
    return read_ppm(os.path.join(shots, names[-1]))


def make_sets(glassmag, work, served):
    """Asset sets as zips in the served folder: own.zip (the raw form with text 2
    as text 1 and other tints), png.zip (the default editable form, PNG
    pictures), cut.zip (a zip cut short) and bad.zip (a text of the wrong size)."""
    raw = os.path.join(work, "raw")
    png = os.path.join(work, "png")
    subprocess.run([glassmag, "--export-assets", raw, "--raw"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([glassmag, "--export-assets", png], check=True, stdout=subprocess.DEVNULL)
    own = os.path.join(work, "own")
    shutil.copytree(raw, own)
    shutil.copy(os.path.join(raw, "text2.bin"), os.path.join(own, "text1.bin"))
    ini = os.path.join(own, "magazine.ini")
    text = open(ini).read().replace("tint = 21,35,52", "tint = 63,10,10")
    open(ini, "w").write(text)

    def zip_folder(folder, name, edit=None):
        path = os.path.join(served, name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for file in sorted(os.listdir(folder)):
                data = open(os.path.join(folder, file), "rb").read()
                z.writestr("set/" + file, edit(file, data) if edit else data)
        return path

    # A zip whose directory says 10 bytes for an entry that inflates past any limit.
    lie = os.path.join(served, "lie.zip")
    with zipfile.ZipFile(lie, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("text1.bin", b"a" * 300_000)
    data = bytearray(open(lie, "rb").read())
    central = data.rindex(b"PK\x01\x02")
    data[central + 24:central + 28] = (10).to_bytes(4, "little")
    open(lie, "wb").write(bytes(data))
    with zipfile.ZipFile(os.path.join(served, "none.zip"), "w") as z:
        z.writestr("readme.txt", "no set here")
    with zipfile.ZipFile(os.path.join(served, "big.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("title.pcx", bytes(3_000_000))
    none = os.path.join(work, "none")
    os.mkdir(none)
    open(os.path.join(none, "readme.txt"), "w").write("no set here")

    own_zip = zip_folder(own, "own.zip")
    zip_folder(png, "png.zip")
    zip_folder(raw, "bad.zip", lambda f, d: d[:-64] if f == "text1.bin" else d)
    data = open(own_zip, "rb").read()
    open(os.path.join(served, "cut.zip"), "wb").write(data[: len(data) // 2])
    return {"own": own, "own_zip": own_zip, "png": png, "none": none}


# The canvas's pixels: from the page's own context, or (?test&worker) as the run's worker drew them.
CANVAS_RGB = """(async () => {
  const c = document.getElementById('screen');
  const d = glassmag.worker ? await glassmag.picture() : c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const rgb = new Uint8Array(c.width * c.height * 3);
  for (let i = 0, j = 0; i < d.length; i += 4) { rgb[j++] = d[i]; rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2]; }
  let s = '';
  for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
  return btoa(s);
})()"""


VISIBLE_BUTTONS = """[...document.querySelectorAll('button, input[type=color]')].filter((b) => b.offsetParent !== null)
  .map((b) => { const r = b.getBoundingClientRect(); return [b.textContent.trim(), r.width, r.height]; })"""


def test_error(browser, url):
    browser.open(url)
    return (browser.wait_for("glassmag.test", 60) or {}).get("error", "")


def check_clear_words(browser, base, served, check):
    """The messages a user meets when something is wrong, one finding per problem."""
    for zip_name, needle in [("lie.zip", "lie.zip:text1.bin: error: the zip says 10 bytes, it holds more than "),
                             ("none.zip", "none.zip: error: no file of an asset set in none.zip"),
                             ("big.zip", "title.pcx: error: 3000000 bytes, not read")]:
        error = test_error(browser, f"{base}?test&frames=10&assets={zip_name}")
        problem = zip_name == "lie.zip" and "text1" or zip_name == "big.zip" and "title" or "none"
        findings = [line for line in error.split("\n")[1:] if problem in line]
        check(needle in error and len(findings) == 1, f"{zip_name}: one finding, {needle!r}: {findings}")

    # The site without its wasm, or with a broken one; the page opened from disk.
    for folder, wasm, needle in [("nowasm", None, "glassmag.wasm is missing"),
                                 ("badwasm", b"<html>not found</html>", "glassmag.wasm is damaged")]:
        os.makedirs(os.path.join(served, folder), exist_ok=True)
        for name in ("index.html", "glassmag.js"):
            shutil.copy(os.path.join(served, name), os.path.join(served, folder, name))
        if wasm:
            open(os.path.join(served, folder, "glassmag.wasm"), "wb").write(wasm)
        browser.open(base.replace("index.html", f"{folder}/index.html"))
        text = browser.wait_for("!document.getElementById('message').hidden && "
                                "document.getElementById('message').textContent", 20) or ""
        check(needle in text and "Aborted" not in text, f"{folder}: {text!r}")
    browser.open("file://" + os.path.abspath(os.path.join(served, "index.html")))
    time.sleep(1)
    text = browser.evaluate("document.getElementById('message').textContent")
    check(text.startswith("This page loads its WebAssembly") and "Failed to fetch" not in text,
          f"opened from disk: the page's own explanation only: {text!r}")


BOX = "(() => { const r = document.getElementById('box').getBoundingClientRect(); return [r.width, r.height]; })()"


def check_one_box(browser, base, check):
    """The picture keeps one size in the title, the reader and the picture screen."""
    for label, width, height, ratio, mobile in [("phone", 390, 844, 3, True), ("laptop", 1536, 730, 1.25, False)]:
        browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                     mobile=mobile)
        browser.open(base)
        boxes = []
        browser.wait_for("glassmag.shown && glassmag.shown.width === 320", 10)
        boxes.append(browser.evaluate(BOX))
        browser.wait_for(f"glassmag.emulated_ms > {KEYS_FROM_MS}", 20)
        browser.key("Digit1", "1", 49)
        browser.wait_for("glassmag.shown.width === 640", 10)
        boxes.append(browser.evaluate(BOX))
        browser.key("Tab", "Tab", 9)
        browser.wait_for("glassmag.shown.height === 200", 10)
        boxes.append(browser.evaluate(BOX))
        same = all(b == boxes[0] for b in boxes) and abs(boxes[0][0] * 3 / 4 - boxes[0][1]) <= 1 / ratio
        check(same and (label != "phone" or boxes[0][0] == width),
              f"{label}: one 4:3 box for title, reader and picture screen: {boxes}")
        small = [b for b in browser.evaluate(VISIBLE_BUTTONS) if min(b[1], b[2]) < 44]
        check(not small, f"{label}: every button at least 44 CSS px: {small}")
    # Another pixel ratio: 1536 x 730 at 2 has room for 1920 x 1440 device pixels.
    browser.call("Emulation.setDeviceMetricsOverride", width=1536, height=730, deviceScaleFactor=2, mobile=False)
    relaid = browser.wait_for("glassmag.box.ratio === 2 && glassmag.box", 5)
    check(relaid and browser.evaluate(BOX) == [960, 720], f"a new pixel ratio re-lays the box out: {relaid}")
    browser.call("Emulation.clearDeviceMetricsOverride")


def check_make(browser, base, glassmag, work, served, check):
    """The make panel: an edit reaches the picture, a reload keeps it, the downloads work."""
    browser.open(base + "?make")
    browser.wait_for("glassmag.make && document.querySelector('#make textarea') && glassmag.state === 'running'", 20)
    browser.evaluate("""(() => { const a = document.querySelector('#make textarea');
      a.value = 'made on the page € here\\n' + a.value; glassmag.edit_ms = performance.now();
      a.dispatchEvent(new Event('input', { bubbles: true })); })()""")
    shown = browser.wait_for("glassmag.make.checks > 0 && glassmag.start && glassmag.start.text === 1 && "
                             "glassmag.shown.width === 640 && glassmag.shown.at_ms > glassmag.edit_ms && "
                             "glassmag.shown.at_ms - glassmag.edit_ms", 10)
    check(bool(shown), f"an edit of text 1 restarts the magazine in text 1 ({shown} ms to the first frame)")
    marked = browser.evaluate("[...document.querySelectorAll('#make .gutter .warning')].map((m) => m.textContent)")
    listed = browser.evaluate("[...document.querySelectorAll('#findings div[data-line]')].map((d) => d.textContent)")
    check(marked[:1] == ["●1\n"] and any(line.startswith("text1.txt:line 1, column 18:") for line in listed),
          f"the finding for '€' stands at line 1: {marked[:2]} {listed[:2]}")
    browser.evaluate("""(() => { const tint = document.querySelector('#make input[aria-label=tint]');
      tint.value = '#ff0401'; tint.dispatchEvent(new Event('input', { bubbles: true })); })()""")
    ini = browser.evaluate("new TextDecoder().decode(MakePanel.files.get('magazine.ini'))")
    check("tint = 63,1,0" in ini, "the tint picker writes 6-bit values: " +
          next((line for line in ini.split("\n") if line.startswith("tint")), ""))
    # Drop places: a picture of the wrong size is refused, a right one taken.
    browser.evaluate("document.querySelector('#make nav button[data-tab=files]').click()")
    exported = os.path.join(work, "png")
    for file, needle in [("picture.png", "is not taken"), ("title.png", "checked, taken as title.png")]:
        browser.choose_files('#make [data-place="title.png"] input', [os.path.join(exported, file)])
        result = browser.wait_for(f"""(() => {{ const t = document.querySelector('#make [data-place="title.png"] .result').textContent;
          return t.includes({needle!r}) && t; }})()""", 10)
        check(bool(result), f"the title's drop place given {file}: {result!r}")
    browser.wait_for("glassmag.make.saved > 0 && glassmag.make.checks >= 3", 10)
    time.sleep(0.5)

    # A reload gives the edit back.
    browser.open(base + "?make")
    kept = browser.wait_for("document.querySelector('#make textarea') && "
                            "document.querySelector('#make textarea').value.slice(0, 23)", 20)
    check(kept == "made on the page € here", f"a reload keeps the edit: {kept!r}")

    # The downloads: the set checks clean natively and gives the page's frames; the site serves it.
    downloads = os.path.join(work, "downloads")
    os.mkdir(downloads)
    browser.call("Page.setDownloadBehavior", behavior="allow", downloadPath=downloads)
    browser.evaluate("document.querySelector('#make nav button[data-tab=publish]').click()")
    for action, name in [("download-set", "glassmag-set.zip"), ("download-site", "glassmag-site.zip")]:
        browser.evaluate(f"document.querySelector('#make [data-action={action}]').click()")
        deadline = time.time() + 20
        while not os.path.exists(os.path.join(downloads, name)) and time.time() < deadline:
            time.sleep(0.2)
    set_dir = os.path.join(work, "downloaded")
    with zipfile.ZipFile(os.path.join(downloads, "glassmag-set.zip")) as z:
        z.extractall(set_dir)
    set_dir = os.path.join(set_dir, "glassmag-set")
    checked = subprocess.run([glassmag, "--check-assets", set_dir], capture_output=True, text=True)
    check(checked.returncode == 0, f"the downloaded set checks clean natively: {checked.stdout.strip()[-300:]}")
    keys, frames, date = "200:1", 900, "2026-03-01"
    _, _, expected = native_frame(glassmag, keys, frames, date, True, work, set_dir)
    _, _, embedded = native_frame(glassmag, keys, frames, date, True, work)
    query = urllib.parse.urlencode({"keys": keys, "frames": frames, "date": date})
    for label, url in [("the set kept in the browser", f"{base}?test&assets=stored&{query}"),
                       ("the downloaded site", base.replace("index.html", f"published/index.html?test&{query}"))]:
        if "published" in url:
            with zipfile.ZipFile(os.path.join(downloads, "glassmag-site.zip")) as z:
                z.extractall(os.path.join(served, "published"))
        browser.open(url)
        result = browser.wait_for("glassmag.test", 120) or {}
        got = base64.b64decode(browser.evaluate(CANVAS_RGB)) if "error" not in result else b""
        check(got == expected and got != embedded,
              f"{label}: frame {frames} equals the native run of the downloaded set ({result.get('error', 'ran')})")

    # Starting over asks first, then drops the kept set.
    browser.open(base + "?make")
    browser.wait_for("glassmag.make && document.querySelector('#make textarea')", 20)
    browser.evaluate("document.querySelector('#make nav button[data-tab=publish]').click()")
    browser.evaluate("document.querySelector('#make [data-action=start-over]').click()")
    asked = browser.evaluate("!document.querySelector('#make .confirm').hidden")
    browser.evaluate("document.querySelector('#make [data-action=start-over-yes]').click()")
    gone = browser.wait_for("SetStore.load().then((s) => s === null)", 10)
    browser.evaluate("document.querySelector('#make nav button[data-tab=text1]').click()")
    text = browser.evaluate("document.querySelector('#make textarea').value.slice(0, 23)")
    check(asked and gone and text != "made on the page € here", f"starting over asks, then drops the set ({text!r})")


TEXT_AREA = "#make textarea"
FIRST_LINE = "(document.querySelector('#make textarea') || {value: ''}).value.split('\\n')[0]"
HAS_TURN = "glassmag.make && glassmag.make.turn && document.querySelector('#make textarea') !== null"


# With the run in a worker its counts come a few times a second, with the page time they were taken at.
STILL_TITLE = "[glassmag.counted_ms || performance.now(), glassmag.emulated_ms, glassmag.presented, glassmag.drawn]"


def check_still_title(browser, check):
    """A still picture does not wake the run at every page frame, and its clock keeps pace."""
    time.sleep(0.5)  # past the waits that find the picture still
    before = browser.evaluate(STILL_TITLE)
    time.sleep(2)
    after = browser.evaluate(STILL_TITLE)
    wall_s = (after[0] - before[0]) / 1000
    wakes = (after[2] - before[2]) / wall_s
    kept = (after[1] - before[1]) / 1000 / wall_s
    # Page frames would wake it 60 times a second; the timer, at most 1000 / 34.
    # A busy machine may hold the clock back, never ahead.
    check(after[3] == before[3] and wakes < 40 and 0.5 < kept < 1.05,
          f"the still title: nothing drawn ({after[3] - before[3]}), the run woken {wakes:.1f} times a second "
          f"(< 40), its clock at {kept:.2f} of the page's")


READER_NEWS = "[glassmag.counted_ms, glassmag.drawn, glassmag.news, glassmag.worker, glassmag.shown]"


def check_run_places(browser, base, check):
    """The reader runs in the canvas's worker, the page's main thread woken a few times a second only; with
    ?mainthread (a browser without a worker's canvas) on the main thread, as smoothly."""
    for query, worker in (("", True), ("?mainthread", False)):
        browser.open(base + query)
        browser.wait_for(f"glassmag.emulated_ms > {KEYS_FROM_MS}", 20)
        browser.key("Digit1", "1", 49)
        browser.wait_for("glassmag.shown.width === 640", 10)
        time.sleep(1)
        before = browser.evaluate(READER_NEWS.replace("glassmag.counted_ms", "glassmag.counted_ms || performance.now()"))
        time.sleep(3)
        after = browser.evaluate(READER_NEWS.replace("glassmag.counted_ms", "glassmag.counted_ms || performance.now()"))
        seconds = (after[0] - before[0]) / 1000
        drawn, news = (after[1] - before[1]) / seconds, (after[2] - before[2]) / seconds
        # The band changes at every page frame: about 60 pictures a second
        # (a loaded machine gives fewer; a frame per wake at most either way).
        check(after[3] == worker and after[4]["width"] == 640 and drawn > 30 and (not worker or news < 20),
              f"the reader{query or ' in the worker'}: {drawn:.1f} pictures a second, the main thread told "
              f"{news:.1f} times a second (< 20), worker {after[3]} ({worker})")


def check_keep(browser, base, check):
    """Nothing typed is lost: a reload or a closed tab right after typing (no time for the 150 ms save)."""
    browser.open(base + "?make")
    browser.wait_for(HAS_TURN, 20)
    browser.type_text(TEXT_AREA, "typed, then reloaded at once\n")
    browser.call("Page.reload")
    time.sleep(0.2)
    browser.wait_for("document.readyState === 'complete' && window.glassmag && glassmag.make", 20)
    kept = browser.wait_for(f"document.querySelector('{TEXT_AREA}') && {FIRST_LINE}", 20)
    check(kept == "typed, then reloaded at once", f"a reload right after typing gives the typing back: {kept!r}")

    browser.open("about:blank")  # the other tab takes the turn
    tab = browser.new_tab(base + "?make")
    tab.wait_for(HAS_TURN, 20)
    tab.type_text(TEXT_AREA, "typed, then the tab closed\n")
    browser.close_tab(tab)
    browser.open(base + "?make")
    kept = browser.wait_for(f"document.querySelector('{TEXT_AREA}') && {FIRST_LINE}", 20)
    check(kept == "typed, then the tab closed", f"a tab closed right after typing keeps the typing: {kept!r}")
    # The note of the last changes goes once IndexedDB holds them: it never outlives its save.
    saves = browser.evaluate("glassmag.make.saved")
    browser.type_text(TEXT_AREA, "saved\n")
    noted = browser.evaluate("Object.keys(localStorage).some((k) => k.endsWith('/last-changes'))")
    notes = noted and browser.wait_for(f"glassmag.make.saved > {saves} && "
                                       "!Object.keys(localStorage).some((k) => k.endsWith('/last-changes'))", 10)
    check(bool(notes), "a change is noted at once, and the note goes once its save has landed")
    # A file too large for the note (a dropped song) is only IndexedDB's to keep: until its save has
    # landed, the page asks before it goes away.
    asks = browser.evaluate("""(async () => {
      const leaving = () => { const e = new Event('beforeunload', { cancelable: true });
        window.dispatchEvent(e); return e.defaultPrevented; };
      const before = leaving();
      const set = new Map(MakePanel.files);
      set.set('song.s3m', new Uint8Array(600 * 1024).fill(7));
      SetStore.note(set);
      const waiting = leaving() && SetStore.unsaved;
      await SetStore.save(set);
      const after = leaving();
      SetStore.note(MakePanel.files);
      await SetStore.save(MakePanel.files);
      return [before, waiting, after];
    })()""")
    check(asks == [False, True, False],
          f"a change too large for the note makes the page ask before leaving until its save lands: {asks}")


def check_tabs(browser, base, check):
    """Two tabs on one kept set take turns; "start over" in one is not undone by the other."""
    browser.open(base + "?make")
    first = browser.wait_for(HAS_TURN, 20)
    tab = browser.new_tab(base + "?make")
    waiting = tab.wait_for("document.querySelector('#make [data-action=take-over]') && "
                           "document.querySelector('#make').textContent", 20) or ""
    check(bool(first) and "being made in another tab" in waiting and
          tab.evaluate(f"document.querySelector('{TEXT_AREA}') === null"),
          f"a second tab says the set is being made in another one, and offers to take over: {waiting[:80]!r}")

    # The first tab's last keystrokes reach the second, which edits from then on.
    browser.type_text(TEXT_AREA, "from the first tab\n")
    tab.evaluate("document.querySelector('#make [data-action=take-over]').click()")
    taken = tab.wait_for(f"glassmag.make.turn && document.querySelector('{TEXT_AREA}') && {FIRST_LINE}", 10)
    given_up = browser.wait_for("!glassmag.make.turn && document.querySelector('#make [data-action=take-over]') "
                                f"!== null && document.querySelector('{TEXT_AREA}') === null", 10)
    check(taken == "from the first tab" and bool(given_up),
          f"taking over: the first tab saves and stops editing, the second goes on from its text ({taken!r})")

    # Starting over in the second tab; the first, taking over again, does not bring the old set back.
    tab.evaluate("document.querySelector('#make nav button[data-tab=publish]').click()")
    tab.evaluate("document.querySelector('#make [data-action=start-over]').click()")
    tab.evaluate("document.querySelector('#make [data-action=start-over-yes]').click()")
    cleared = tab.wait_for("SetStore.load().then((s) => s === null)", 10)
    browser.evaluate("document.querySelector('#make [data-action=take-over]').click()")
    again = browser.wait_for(f"glassmag.make.turn && document.querySelector('{TEXT_AREA}') && {FIRST_LINE}", 10)
    time.sleep(0.5)
    still = browser.evaluate("SetStore.load().then((s) => s === null)")
    check(bool(cleared) and again and again != "from the first tab" and still,
          f"start over in one tab stays started over when the other takes over ({again!r}, kept set empty: {still})")
    browser.close_tab(tab)


def download(browser, folder, action, name):
    """Clicks a download of the make panel's publish tab; the downloaded file's bytes."""
    os.makedirs(folder, exist_ok=True)
    browser.call("Page.setDownloadBehavior", behavior="allow", downloadPath=folder)
    browser.evaluate("document.querySelector('#make nav button[data-tab=publish]').click()")
    browser.evaluate(f"document.querySelector('#make [data-action={action}]').click()")
    path = os.path.join(folder, name)
    deadline = time.time() + 20
    while not os.path.exists(path) and time.time() < deadline:
        time.sleep(0.2)
    time.sleep(0.3)
    return open(path, "rb").read() if os.path.exists(path) else b""


MADE_LINE = ("Made TWICE on the page: € and Ünïcode, and a line longer than sixty-four columns, "
             "kept just as it was typed.")


def check_publish_twice(browser, base, glassmag, work, served, check):
    """make -> publish -> open -> make -> publish, two generations: the same set, byte for byte."""
    browser.open(base + "?make")
    browser.wait_for(HAS_TURN, 20)
    browser.type_text(TEXT_AREA, MADE_LINE + "\n")
    browser.wait_for("glassmag.make.saved > 0 && glassmag.make.checks > 0", 10)
    sites, sets = [], []
    url = base
    for generation in range(3):
        if generation > 0:
            url = base.replace("index.html", f"gen{generation}/index.html")
            browser.open(url + "?make")
            line = browser.wait_for(f"document.querySelector('{TEXT_AREA}') && {FIRST_LINE}", 20)
            check(line == MADE_LINE, f"generation {generation}: the panel edits the text as it was typed: {line!r}")
        folder = os.path.join(work, f"published{generation}")
        sets.append(download(browser, folder, "download-set", "glassmag-set.zip"))
        sites.append(download(browser, folder, "download-site", "glassmag-site.zip"))
        if generation < 2:
            with zipfile.ZipFile(os.path.join(folder, "glassmag-site.zip")) as z:
                z.extractall(os.path.join(served, f"gen{generation + 1}"))
    check(all(sets) and sets[0] == sets[1] == sets[2],
          f"the set downloaded in each generation is the same, byte for byte: {[len(x) for x in sets]}")
    check(all(sites) and sites[0] == sites[1] == sites[2],
          f"the site published from a published site is the same, byte for byte: {[len(x) for x in sites]}")
    with zipfile.ZipFile(io.BytesIO(sites[2])) as z:
        page = z.read("index.html").decode()
        kept = zipfile.ZipFile(io.BytesIO(z.read("assets.zip"))).read("glassmag-set/text1.txt").decode()
    head = page[:page.index("<script")]
    check(head.count('<meta name="glassmag-assets" content="assets.zip">') == 1 and kept.startswith(MADE_LINE),
          "the second generation's page names its set once, and the set holds the text as typed")
    # The second generation runs the set (test mode, as natively).
    set_dir = os.path.join(work, "gen-set")
    with zipfile.ZipFile(io.BytesIO(sets[2])) as z:
        z.extractall(set_dir)
    keys, frames, date = "200:1", 900, "2026-03-01"
    _, _, expected = native_frame(glassmag, keys, frames, date, True, work, os.path.join(set_dir, "glassmag-set"))
    query = urllib.parse.urlencode({"keys": keys, "frames": frames, "date": date})
    browser.open(base.replace("index.html", f"gen2/index.html?test&{query}"))
    result = browser.wait_for("glassmag.test", 120) or {}
    got = base64.b64decode(browser.evaluate(CANVAS_RGB)) if "error" not in result else b""
    check(got == expected, f"the second generation runs the set: frame {frames} as natively "
                           f"({result.get('error', 'ran')})")


def check_visitor(browser, base, served, check):
    """A visitor of a published site sees the magazine, and a report only when its set cannot run."""
    browser.open(base.replace("index.html", "gen1/index.html"))
    ran = browser.wait_for("glassmag.set && glassmag.set.usable && glassmag.state === 'running' && "
                           "glassmag.shown !== null", 20)
    time.sleep(0.5)
    covered = browser.evaluate("!document.getElementById('report').hidden || !document.getElementById('make').hidden")
    check(bool(ran) and not covered, "a published site opens on the magazine, no report over it")
    broken = os.path.join(served, "broken")
    shutil.copytree(os.path.join(served, "gen1"), broken)
    shutil.copy(os.path.join(served, "bad.zip"), os.path.join(broken, "assets.zip"))
    browser.open(base.replace("index.html", "broken/index.html"))
    said = browser.wait_for("!document.getElementById('report').hidden && "
                            "document.getElementById('report').textContent", 20) or ""
    check("this set cannot be used" in said and "text1.bin" in said,
          f"a site whose set cannot run says so: {said[:120]!r}")


OVERLAPS = """(() => {
  const box = document.getElementById('box').getBoundingClientRect();
  const hit = (r) => r.left < box.right && r.right > box.left && r.top < box.bottom && r.bottom > box.top;
  return [...document.querySelectorAll('.tool')].filter((b) => b.offsetParent !== null && hit(b.getBoundingClientRect()))
    .map((b) => b.textContent.trim() || b.id);
})()"""


def check_layout(browser, base, check, shots):
    """At phone and desktop sizes, panel open or closed, the buttons cover nothing of the picture."""
    for label, width, height, ratio, mobile in [("phone", 390, 844, 3, True), ("desktop", 1280, 1024, 1, False),
                                                ("laptop", 1536, 730, 1.25, False)]:
        for making in (False, True):
            browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                         mobile=mobile)
            browser.open(base + ("?make" if making else ""))
            browser.wait_for("glassmag.shown && glassmag.shown.width === 320", 10)
            time.sleep(0.3)
            covered = browser.evaluate(OVERLAPS)
            size = browser.evaluate(BOX)
            name = f"web-{label}-{'panel' if making else 'reader'}.png"
            shot = browser.call("Page.captureScreenshot", format="png")["data"]
            with open(os.path.join(shots, name), "wb") as f:
                f.write(base64.b64decode(shot))
            check(not covered, f"{label} {width}x{height}, panel {'open' if making else 'closed'}: the buttons cover "
                               f"nothing of the {size[0]:.0f}x{size[1]:.0f} picture: {covered} ({name})")
    browser.call("Emulation.clearDeviceMetricsOverride")


CYRILLIC_TEXT = "Привет! Этот номер набран на странице, буквами кодовой страницы 866.\nВторая строка: ёж, щи, юла."


def start_over(browser):
    browser.evaluate("document.querySelector('#make nav button[data-tab=publish]').click()")
    browser.evaluate("document.querySelector('#make [data-action=start-over]').click()")
    browser.evaluate("document.querySelector('#make [data-action=start-over-yes]').click()")
    browser.wait_for("SetStore.load().then((s) => s === null)", 10)


def check_other_alphabet(browser, base, glassmag, work, check, shots):
    """A set made on the page in Cyrillic (code page 866, the offered font) runs natively frame for frame the same."""
    browser.open(base + "?make")
    browser.wait_for(HAS_TURN, 20)
    start_over(browser)
    browser.evaluate("document.querySelector('#make nav button[data-tab=files]').click()")
    checks = browser.evaluate("glassmag.make.checks")
    browser.evaluate("""(() => { const s = document.querySelector('#make select[aria-label="code page"]');
      s.value = '866'; s.dispatchEvent(new Event('change', { bubbles: true })); })()""")
    # The stock font's characters hold ä and ö, which 866 lacks: said at the editor, and a font offered.
    offered = browser.wait_for(f"glassmag.make.checks > {checks} && "
                               "document.querySelector('#make [data-offer=font]:not([hidden]) [data-action=use-font]') && "
                               "document.querySelector('#make [data-offer=font]').textContent", 10) or ""
    said = browser.evaluate("document.querySelector('#make [data-findings=font]') && "
                            "document.querySelector('#make [data-findings=font]').textContent") or ""
    check("code page 866 lacks" in said and "U+00E4" in said and "example set cyrillic" in offered,
          f"picking 866 over the stock font: the finding at the characters' editor and the cyrillic font "
          f"offered: {said[:120]!r} {offered[:80]!r}")
    shot = browser.call("Page.captureScreenshot", format="png")["data"]
    with open(os.path.join(shots, "web-panel-font-offer.png"), "wb") as f:
        f.write(base64.b64decode(shot))
    # From a text's tab, the findings lead there.
    browser.evaluate("document.querySelector('#make nav button[data-tab=text1]').click()")
    browser.evaluate("document.querySelector('#findings [data-action=see-font-offer]').click()")
    led = browser.wait_for("document.querySelector('#make [data-offer=font]:not([hidden]) [data-action=use-font]') "
                           "!== null", 5)
    check(bool(led), "from text 1's tab, the findings lead to the offered font")
    checks = browser.evaluate("glassmag.make.checks")
    browser.evaluate("document.querySelector('#make [data-action=use-font]').click()")
    taken = browser.wait_for(f"glassmag.make.checks > {checks} && "
                             "document.querySelector('#make [data-offer=font]').hidden && "
                             "!/ error: /.test(document.getElementById('findings').textContent)", 10)
    check(bool(taken), "the offered font taken: the set checks without errors")
    # Text 1 typed anew in Cyrillic, as a keyboard would.
    browser.evaluate("document.querySelector('#make nav button[data-tab=text1]').click()")
    browser.evaluate(f"(() => {{ const a = document.querySelector('{TEXT_AREA}'); a.focus(); a.select(); }})()")
    browser.call("Input.insertText", text=CYRILLIC_TEXT)
    saved = browser.evaluate("glassmag.make.saved")
    browser.wait_for(f"glassmag.make.saved > {saved} && "
                     f"document.querySelector('{TEXT_AREA}').value === {json.dumps(CYRILLIC_TEXT)}", 10)
    time.sleep(0.5)
    marks = browser.evaluate("[...document.querySelectorAll('#make .gutter span')].map((m) => m.textContent)")
    check(marks == [], f"the Cyrillic text has no finding at any line: {marks}")

    folder = os.path.join(work, "alphabet")
    data = download(browser, folder, "download-set", "glassmag-set.zip")
    set_dir = os.path.join(folder, "set")
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        z.extractall(set_dir)
    set_dir = os.path.join(set_dir, "glassmag-set")
    ini = open(os.path.join(set_dir, "magazine.ini"), encoding="utf-8").read()
    example = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "cyrillic")
    font = open(os.path.join(set_dir, "font.png"), "rb").read()
    text = open(os.path.join(set_dir, "text1.txt"), encoding="utf-8").read()
    check("code_page = 866" in ini.split("[font]")[-1].split("\n[")[0] and
          font == open(os.path.join(example, "font.png"), "rb").read() and text == CYRILLIC_TEXT,
          "the downloaded set carries the page ([font] code_page = 866), the example's font and the text as typed")
    checked = subprocess.run([glassmag, "--check-assets", set_dir], capture_output=True, text=True)
    check(checked.returncode == 0 and "text1.txt" not in checked.stdout,
          f"the downloaded set checks natively without errors, text 1 without findings: {checked.stdout.strip()[-300:]}")
    keys, frames, date = "200:1", 900, "2026-03-01"
    width, height, expected = native_frame(glassmag, keys, frames, date, True, work, set_dir)
    _, _, embedded = native_frame(glassmag, keys, frames, date, True, work)
    query = urllib.parse.urlencode({"keys": keys, "frames": frames, "date": date})
    browser.open(f"{base}?test&assets=stored&{query}")
    result = browser.wait_for("glassmag.test", 120) or {}
    got = base64.b64decode(browser.evaluate(CANVAS_RGB)) if "error" not in result else b""
    check(got == expected and got != embedded,
          f"the Cyrillic set: frame {frames} on the page equals the native run of the downloaded set "
          f"({result.get('error', 'ran')})")
    write_ppm(os.path.join(shots, "web-cyrillic-reader.ppm"), width, height, got)

    # The way back: 437 over the Cyrillic font offers the magazine's own; the editor's findings stand at it.
    browser.open(base + "?make")
    browser.wait_for(HAS_TURN, 20)
    browser.evaluate("document.querySelector('#make nav button[data-tab=files]').click()")
    browser.evaluate("""(() => { const s = document.querySelector('#make select[aria-label="code page"]');
      s.value = '437'; s.dispatchEvent(new Event('change', { bubbles: true })); })()""")
    back = browser.wait_for("document.querySelector('#make [data-offer=font]:not([hidden]) [data-action=use-font]') && "
                            "document.querySelector('#make [data-offer=font]').textContent", 10) or ""
    browser.evaluate("[...document.querySelectorAll('#make [data-action=use-font]')]"
                     ".find((b) => b.textContent.includes(\"magazine's own\")).click()")
    own = browser.wait_for("document.querySelector('#make [data-offer=font]').hidden && "
                           "document.querySelector('#make input[data-action=characters]').value", 10) or ""
    check("The magazine's own font" in back and own.startswith("abcdefghijklmnopqrstuvwxyz"),
          f"437 over the Cyrillic font: the magazine's own font offered and taken ({own!r})")
    checks = browser.evaluate("glassmag.make.checks")
    browser.evaluate("""(() => { const i = document.querySelector('#make input[data-action=characters]');
      i.value = i.value.slice(1); i.dispatchEvent(new Event('input', { bubbles: true })); })()""")
    said = browser.wait_for(f"glassmag.make.checks > {checks} && "
                            "document.querySelector('#make [data-findings=font]').textContent", 10) or ""
    check("are 57 characters" in said and "exactly 58" in said, f"a character less: said at the editor: {said!r}")
    start_over(browser)


def write_ppm(path, width, height, rgb):
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (width, height) + rgb)


def check_png_words(browser, base, glassmag, work, check):
    """A damaged PNG given to the panel gets the native checker's words."""
    png = os.path.join(work, "png")
    title = open(os.path.join(png, "title.png"), "rb").read()
    odd_type = bytearray(title)
    odd_type[33 + 4:33 + 8] = bytes([0x95, 0x1A, 0xB4, 0xA3])  # the chunk after IHDR
    browser.open(base + "?make")
    browser.wait_for(HAS_TURN, 20)
    browser.evaluate("document.querySelector('#make nav button[data-tab=files]').click()")
    for label, data in [("cut short", title[: len(title) // 2]), ("a chunk of no type", bytes(odd_type))]:
        folder = os.path.join(work, "png-" + label.replace(" ", "-"))
        shutil.copytree(png, folder)
        open(os.path.join(folder, "title.png"), "wb").write(data)
        native = subprocess.run([glassmag, "--check-assets", folder], capture_output=True, text=True)
        words = [line for line in (native.stdout + native.stderr).split("\n") if line.startswith("title.png:")]
        browser.evaluate("""document.querySelector('#make [data-place="title.png"] .result').replaceChildren()""")
        browser.choose_files('#make [data-place="title.png"] input', [os.path.join(folder, "title.png")])
        shown = browser.wait_for("""(() => { const t = document.querySelector('#make [data-place="title.png"] .result');
          return t.textContent.includes('is not taken') && [...t.querySelectorAll('.error')].map((d) => d.textContent)
            .slice(1); })()""", 10) or []
        check(bool(words) and shown == words, f"{label}: the page says what the native checker says: {shown} {words}")


def main():
    site, glassmag = sys.argv[1], sys.argv[2]
    failures = []

    def check(ok, what):
        print(("ok    " if ok else "FAIL  ") + what, flush=True)
        if not ok:
            failures.append(what)

    total = sum(len(gzip.compress(open(os.path.join(site, f), "rb").read(), 9)) for f in os.listdir(site))
    check(total <= MAX_SITE_GZIPPED_BYTES, f"site is {total} bytes gzipped (at most {MAX_SITE_GZIPPED_BYTES})")

    work = tempfile.TemporaryDirectory()
    # The site and, beside it, asset sets made by the native program.
    served = os.path.join(work.name, "site")
    shutil.copytree(site, served)
    sets = make_sets(glassmag, work.name, served)
    port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                               "--directory", served], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base = f"http://127.0.0.1:{port}/index.html"
    browser = None
    try:
        deadline = time.time() + 10
        while True:
            try:
                urllib.request.urlopen(base).read()
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.1)
        browser = Browser()

        for name, keys, frames, date, card in FRAME_CASES:
            query = urllib.parse.urlencode({"keys": keys, "frames": frames, "date": date, "card": int(card)})
            browser.open(f"{base}?test&{query}")
            result = browser.wait_for("glassmag.test", 120) or {}
            if "error" in result or not result.get("done"):
                check(False, f"{name}: test run did not finish: {result}")
                continue
            width, height, expected = native_frame(glassmag, keys, frames, date, card, work.name)
            got = base64.b64decode(browser.evaluate(CANVAS_RGB))
            same_size = (result["width"], result["height"]) == (width, height)
            differing = sum(1 for i in range(0, min(len(got), len(expected)), 3) if got[i:i + 3] != expected[i:i + 3])
            check(same_size and got == expected,
                  f"{name}: frame {frames} {result['width']}x{result['height']} vs native {width}x{height}, "
                  f"{differing} pixels differ")

        # An own set in the raw form: the same frame as the native --assets, and not the embedded one.
        keys, frames, date = "200:1", 900, "2026-03-01"
        query = urllib.parse.urlencode({"keys": keys, "frames": frames, "date": date, "assets": "own.zip"})
        browser.open(f"{base}?test&{query}")
        result = browser.wait_for("glassmag.test", 120) or {}
        got = base64.b64decode(browser.evaluate(CANVAS_RGB)) if result.get("done") and "error" not in result else b""
        _, _, expected = native_frame(glassmag, keys, frames, date, True, work.name, sets["own"])
        _, _, embedded = native_frame(glassmag, keys, frames, date, True, work.name)
        check(got == expected and got != embedded,
              f"own set: frame {frames} equals the native --assets frame and differs from the embedded one "
              f"({result.get('error', 'ran')})")

        # The run's worker draws the same frames: a run there, and an own set
        # the page's module checked and handed over, equal the native ones.
        for name, keys, frames, date, assets in [("reader", "200:2", 1500, "2026-03-01", None),
                                                 ("picture", "200:1 700:tab", 1000, "2026-06-15", None),
                                                 ("own set", "200:1", 900, "2026-03-01", "own.zip")]:
            query = urllib.parse.urlencode({"keys": keys, "frames": frames, "date": date, **({"assets": assets}
                                                                                             if assets else {})})
            browser.open(f"{base}?test&worker&{query}")
            result = browser.wait_for("glassmag.test", 120) or {}
            ran = result.get("done") and "error" not in result and browser.evaluate("glassmag.worker")
            got = base64.b64decode(browser.evaluate(CANVAS_RGB)) if ran else b""
            _, _, expected = native_frame(glassmag, keys, frames, date, True, work.name,
                                          sets["own"] if assets else None)
            check(got == expected, f"in the worker, {name}: frame {frames} equals the native one "
                                   f"({result.get('error') or ('ran' if ran else 'not in a worker')})")

        # The default exported set, PNG pictures and all: the same frame as the native --assets.
        query = urllib.parse.urlencode({"keys": keys, "frames": frames, "date": date, "assets": "png.zip"})
        browser.open(f"{base}?test&{query}")
        result = browser.wait_for("glassmag.test", 120) or {}
        got = base64.b64decode(browser.evaluate(CANVAS_RGB)) if result.get("done") and "error" not in result else b""
        _, _, expected = native_frame(glassmag, keys, frames, date, True, work.name, sets["png"])
        check(len(got) > 0 and got == expected,
              f"PNG set: frame {frames} equals the native --assets frame ({result.get('error', 'ran')})")

        for zip_name, needles in [("cut.zip", ["cut.zip", "zip"]), ("bad.zip", ["text1.bin"])]:
            browser.open(f"{base}?test&frames=10&assets={zip_name}")
            error = (browser.wait_for("glassmag.test", 60) or {}).get("error", "")
            check(all(n in error for n in needles), f"{zip_name} is refused, naming {needles}: {error!r}")

        # Numbers are read as the native program reads its flags.
        for query, needle in [("frames=0", 'frames must be a whole number from 1, not "0"'),
                              ("frames=1e3", 'frames must be a whole number from 1, not "1e3"'),
                              ("frames=10x", 'frames must be a whole number from 1, not "10x"'),
                              ("frames=-5", 'frames must be a whole number from 1, not "-5"'),
                              ("frames=10&date=2026-13-01", "not a date"),
                              ("frames=10&date=26-1-1", 'date: "26-1-1" is not a date YYYY-MM-DD'),
                              ("frames=10&keys=5:nokey", "unknown key"), ("frames=10&card=2", "card is 0 or 1")]:
            browser.open(f"{base}?test&{query}")
            result = browser.wait_for("glassmag.test", 30) or {}
            check(needle in result.get("error", ""), f"test mode refuses {query}: {result.get('error')}")

        browser.open(base)
        started = time.time()
        title = browser.wait_for("glassmag.shown && glassmag.shown.width === 320 && glassmag.shown.height === 240",
                                 TITLE_WITHIN_S)
        check(bool(title), f"normal mode shows the title (320x240) within {TITLE_WITHIN_S} s "
                           f"({time.time() - started:.1f} s)")
        # The title takes keys once it has faded in, as natively: wait for the
        # emulated clock, which a busy machine may hold back from the page's.
        browser.wait_for(f"glassmag.emulated_ms > {KEYS_FROM_MS}", 20)
        check_still_title(browser, check)
        # Every key code the page passes on is a key of the PC (asked of the page's own module,
        # which runs nothing while the worker runs the magazine).
        unknown = browser.evaluate("glassmag.worker && Object.entries(kCodeUsages)"
                                   ".filter(([code, usage]) => module._glassmag_key(usage, 0) !== 1)"
                                   ".map(([code]) => code)")
        check(unknown == [], f"every browser key code the page maps is a key of the PC: unknown {unknown}")
        browser.key("Digit1", "1", 49)  # starts the sound and chooses text 1
        audio = browser.wait_for("glassmag.audio && glassmag.audio.frames > glassmag.audio.rate * 1.5 "
                                 "&& glassmag.audio", 15) or {}
        check(audio.get("frames", 0) > 0 and audio.get("peak", 0) > 0.02 and audio.get("rms", 0) > 0.002,
              f"the worklet played the card's sound: {audio}")
        shown = browser.evaluate("glassmag.shown")
        check(shown and (shown["width"], shown["height"]) == (640, 480), f"key 1 opened the reader: {shown}")
        # A dropped folder is read whole (nothing taken from the embedded set).
        browser.drop(sets["own"])
        dropped = browser.wait_for("glassmag.set", 15) or {}
        check(dropped.get("usable") and not any("not in the folder" in line for line in dropped.get("report", [])),
              f"a dropped folder is checked and runs: {dropped}")
        # The maker sees the check in the make panel, nothing over the picture.
        said = browser.wait_for("document.getElementById('report').hidden && "
                                "!document.getElementById('make').hidden && "
                                "document.getElementById('findings').textContent", 10) or ""
        check("own: the magazine now runs this set" in said, f"the drop's check is said in the panel: {said[:100]!r}")
        # A set chosen on the page runs at once, from the title.
        browser.evaluate("glassmag.set = null")
        browser.choose_files("#open-files", [sets["own_zip"]])
        chosen = browser.wait_for("glassmag.set && glassmag.set.usable && glassmag.shown.width === 320", 15)
        check(bool(chosen), f"a chosen set runs: {browser.evaluate('glassmag.set')}")
        browser.evaluate("document.getElementById('make-toggle').click()")  # the panel closed: the reader's view
        browser.wait_for(f"glassmag.emulated_ms > {KEYS_FROM_MS}", 20)
        browser.key("Digit1", "1", 49)
        browser.key("Escape", "Escape", 27)
        ended = browser.wait_for("glassmag.state === 'ended' && document.querySelector('#ended div').textContent", 15)
        check(ended == "The magazine has ended — press a key or touch the screen to start again",
              f"Esc ends the magazine: {ended!r}")
        if ended:
            browser.key("Space", " ", 32)
            check(bool(browser.wait_for("glassmag.state === 'running'", 5)), "a key starts it again")

        # Touch: the first touch shows the row of buttons; "2" opens text 2, "exit" ends.
        browser.tap_at(5, 5)
        browser.wait_for(f"glassmag.emulated_ms > {KEYS_FROM_MS}", 20)
        browser.tap('#touch button[data-code="Digit2"]')
        reader = browser.wait_for("glassmag.shown.width === 640 && glassmag.shown", 5)
        check(bool(reader), f"the touch button 2 opened the reader: {browser.evaluate('glassmag.shown')}")
        browser.tap('#touch button[data-code="Escape"]')
        check(bool(browser.wait_for("glassmag.state === 'ended'", 15)), "the touch button exit ends the magazine")
        # On the end page every button does what it says.
        shown_buttons = browser.evaluate(VISIBLE_BUTTONS.replace("'button, input[type=color]'", "'#ended button'"))
        check([b[0] for b in shown_buttons] == ["start again", "leave"],
              f"the end page shows 'start again' and 'leave' only: {shown_buttons}")
        browser.tap("#again")
        check(bool(browser.wait_for("glassmag.state === 'running'", 5)), "touching 'start again' starts again")

        # A drop without a file of a set: said, and the running magazine goes on.
        browser.wait_for("glassmag.emulated_ms > 1000", 10)
        restarts = browser.evaluate("glassmag.restarts")
        browser.evaluate("glassmag.set = null")
        browser.drop(sets["none"])
        dropped = browser.wait_for("glassmag.set", 15) or {}
        said = browser.wait_for("document.getElementById('report').hidden && "
                                "document.getElementById('findings').textContent", 10) or ""
        check(not dropped.get("usable") and any("no file of an asset set in none" in line for line in dropped["report"])
              and "none: this set cannot be used" in said and "no file of an asset set in none" in said
              and browser.evaluate(f"glassmag.state === 'running' && glassmag.restarts === {restarts}"),
              f"a drop without a set file says so in the panel and the magazine keeps running: {dropped}")

        check_clear_words(browser, base, served, check)
        check_run_places(browser, base, check)
        check_one_box(browser, base, check)
        check_make(browser, base, glassmag, work.name, served, check)
        check_keep(browser, base, check)
        check_tabs(browser, base, check)
        check_publish_twice(browser, base, glassmag, work.name, served, check)
        check_visitor(browser, base, served, check)
        check_png_words(browser, base, glassmag, work.name, check)
        check_other_alphabet(browser, base, glassmag, work.name, check,
                             os.environ.get("GLASSMAG_WEB_SHOTS") or work.name)
        check_layout(browser, base, check, os.environ.get("GLASSMAG_WEB_SHOTS") or work.name)
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait(10)
        work.cleanup()
    if failures:
        print(f"{len(failures)} web page checks failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
