"""Headless Chromium for the page's tests: where the browser is, and one visit of a
page that returns what the browser made of it (its DOM after load, a screenshot,
the console's messages and what a probe measured of the layout).

The page has no script. The visit opens a copy of it with the probe below
appended, which on load measures the page's width against the viewport and each
element's box, and writes its findings into the DOM as JSON, in a hidden element
that --dump-dom then returns. The probe adds nothing that shows."""

import collections
import html
import json
import os
import re
import shutil
import subprocess

# A setting that names the browser, before PATH is searched for these names.
SETTING = "SIMDSPEED_CHROMIUM"
NAMES = ("chromium", "chromium-browser")
# No connection to anything: the machine may have no network, and the page needs none.
FLAGS = ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--enable-logging=stderr", "--v=0")
WIDTH, HEIGHT = 1280, 900
PROBE_ID = "browser-probe"
# What the browser's log says of a console message (whatever its level) or an uncaught error.
CONSOLE_MARKS = (":CONSOLE", "CONSOLE(")

# The probe. An element is "cut" where its box passes the viewport's right or left
# edge and no ancestor clips it (overflow other than visible); "scrolled" where it
# does so inside a box that scrolls sideways, and that box is named, and whether
# the element is (in) a table told. Elements of an
# <svg> are not looked at one by one: the <svg> is, and each is listed with its size.
PROBE = """<script>
(function () {
  function name(element) {
    var text = element.tagName.toLowerCase();
    if (element.id) text += "#" + element.id;
    for (var up = element.parentElement; up; up = up.parentElement)
      if (up.id) return text + " in #" + up.id;
    return text;
  }
  function clipper(element) {
    for (var up = element.parentElement; up && up !== document.body; up = up.parentElement)
      if (getComputedStyle(up).overflowX !== "visible") return up;
    return null;
  }
  function probe() {
    var root = document.documentElement, width = root.clientWidth, cut = [], scrolled = [], svgs = [];
    var elements = document.body.querySelectorAll("*");
    for (var i = 0; i < elements.length; i++) {
      var element = elements[i];
      if (element.closest("svg") && element.tagName.toLowerCase() !== "svg") continue;
      if (element.id === "PROBE_ID" || element.tagName.toLowerCase() === "script") continue;
      var box = element.getBoundingClientRect();
      if (element.tagName.toLowerCase() === "svg")
        svgs.push({name: name(element), width: box.width, height: box.height, right: box.right});
      if (box.width === 0 && box.height === 0) continue;
      if (box.right <= width + 0.5 && box.left >= -0.5) continue;
      var clip = clipper(element), found = {name: name(element), left: box.left, right: box.right,
                                            in_table: !!element.closest("table")};
      if (clip) {
        found.within = name(clip);
        scrolled.push(found);
      } else cut.push(found);
    }
    var out = document.getElementById("PROBE_ID") || document.createElement("pre");
    out.id = "PROBE_ID";
    out.hidden = true;
    out.textContent = JSON.stringify({
      viewport_width: width, inner_width: window.innerWidth, scroll_width: root.scrollWidth,
      scroll_height: root.scrollHeight,
      cut: cut, scrolled: scrolled, svgs: svgs,
      resources: performance.getEntriesByType("resource").map(function (entry) { return entry.name; })});
    document.body.appendChild(out);
  }
  probe();
  window.addEventListener("load", probe);
})();
</script>""".replace("PROBE_ID", PROBE_ID)

# The probe's element as the browser serialises it, its text the findings' JSON.
FINDINGS = re.compile(rf'<pre id="{PROBE_ID}"[^>]*>(.*?)</pre>', re.S)

# One visit: the DOM after load as the browser serialises it, the screenshot's
# path, the console's lines from the browser's log, and the probe's findings
# (None where the probe wrote none).
Visit = collections.namedtuple("Visit", "dom screenshot console probe")


def find_browser(given=None):
    """The browser to run: the one given (a CMake setting, say), else the one the
    environment's setting names, else the first of NAMES on PATH; None if none."""
    for candidate in (given, os.environ.get(SETTING)):
        if candidate:
            return shutil.which(candidate) or (candidate if os.access(candidate, os.X_OK) else None)
    return next((found for found in map(shutil.which, NAMES) if found), None)


def command(browser, profile, *arguments):
    """The browser's command line: headless, with a profile of its own; as root,
    without the sandbox, which will not start as root (users' runs keep it)."""
    root = hasattr(os, "geteuid") and os.geteuid() == 0
    return [browser, *FLAGS, *(["--no-sandbox"] if root else []), f"--user-data-dir={profile}",
            f"--window-size={WIDTH},{HEIGHT}", *arguments]


def probed_copy(page, directory):
    """A copy of the page in the directory with the probe before </body>."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    at = text.rindex("</body>")
    copy = os.path.join(directory, "probed-" + os.path.basename(page))
    with open(copy, "w", encoding="utf-8") as f:
        f.write(text[:at] + PROBE + text[at:])
    return copy


def visit(browser, page, directory, timeout=120):
    """Opens the probed copy of the page (written in the directory, with a new
    empty profile there) once: its DOM after load and a screenshot of the top of
    the page, at WIDTH x HEIGHT."""
    directory = os.path.abspath(directory)
    os.makedirs(directory)
    copy = probed_copy(page, directory)
    screenshot = os.path.join(directory, "screenshot.png")
    done = subprocess.run(command(browser, os.path.join(directory, "profile"), "--dump-dom",
                                  f"--screenshot={screenshot}", "file://" + os.path.abspath(copy)),
                          capture_output=True, text=True, errors="replace", timeout=timeout, cwd=directory)
    if done.returncode != 0 or not os.path.exists(screenshot):
        raise AssertionError(f"{browser} failed on {copy} (exit status {done.returncode}): {done.stderr[-3000:]}")
    # Kept beside the screenshot, for a look at a run that failed.
    for name, text in (("dom.html", done.stdout), ("browser.log", done.stderr)):
        with open(os.path.join(directory, name), "w", encoding="utf-8") as f:
            f.write(text)
    console = [line for line in done.stderr.splitlines() if any(mark in line for mark in CONSOLE_MARKS)]
    return Visit(done.stdout, screenshot, console, probe_findings(done.stdout))


def probe_findings(dom):
    """The probe's JSON, read from the dumped DOM, or None."""
    found = FINDINGS.search(dom)
    return json.loads(html.unescape(found[1])) if found else None
