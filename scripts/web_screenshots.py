#!/usr/bin/python3
"""Screenshots of the web page's make panel at phone and desktop sizes.

Usage: scripts/web_screenshots.py SITE_DIR OUT_DIR
Writes web-make-phone.png (390 x 844 CSS px at 3 device pixels a CSS pixel)
and web-make-desktop.png (1440 x 900) with the panel open on text 1.
"""
import base64
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "web"))
from page_test import Browser, free_port  # noqa: E402

SIZES = [("web-make-phone.png", 390, 844, 3, True), ("web-make-desktop.png", 1440, 900, 1, False)]


def main():
    site, out = sys.argv[1], sys.argv[2]
    port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                               "--directory", site], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    browser = None
    try:
        time.sleep(1)
        browser = Browser()
        for name, width, height, ratio, mobile in SIZES:
            browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                         deviceScaleFactor=ratio, mobile=mobile)
            browser.open(f"http://127.0.0.1:{port}/index.html?make")
            browser.wait_for("glassmag.emulated_ms > 5000", 30)
            browser.key("Digit1", "1", 49)
            browser.wait_for("glassmag.emulated_ms > 9000", 30)
            shot = browser.call("Page.captureScreenshot", format="png")
            with open(os.path.join(out, name), "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            print("wrote", os.path.join(out, name))
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait(10)


if __name__ == "__main__":
    main()
