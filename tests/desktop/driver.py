#!/usr/bin/env python3
"""Desktop end-to-end test: drives the real Leafmark program under Xvfb through WebKitWebDriver."""

import json
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request
import base64

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.path.join(ROOT, "build", "host", "leafmark")
LAUNCHER = os.path.join(ROOT, "tests", "desktop", "launch.sh")
ARTIFACTS = os.path.join(ROOT, "test-artifacts", "desktop")
DRIVER = "/usr/bin/WebKitWebDriver"
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
BOOK_TITLE = "The Left Hand of Darkness"
BOOK_AUTHOR = "Ursula K. Le Guin"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def free_display():
    for number in range(90, 200):
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return number
    raise RuntimeError("no free X display number")


class Driver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def wait_ready(self):
        for _ in range(100):
            try:
                self.request("GET", "/status", timeout=2)
                return
            except (OSError, RuntimeError):
                time.sleep(0.1)

    def request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise RuntimeError(f"{method} {path}: {error.code} {error.read().decode(errors='replace')}") from None

    def s(self, method, path, body=None, timeout=60):
        return self.request(method, f"/session/{self.session}{path}", body, timeout)

    def start(self, binary=BINARY):
        options = {"binary": LAUNCHER, "args": [binary]}
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}}
        value = self.request("POST", "/session", caps, timeout=120)
        self.session = value["sessionId"]

    def script(self, source, *args):
        return self.s("POST", "/execute/sync", {"script": source, "args": list(args)})

    def wait_for(self, source, what, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                result = self.script(source)
                if result:
                    return result
            except RuntimeError:
                pass
            time.sleep(0.25)
        text = self.script("return document.body ? document.body.innerText : ''")
        raise AssertionError(f"timed out waiting for {what}; page text: {text[:2000]!r}")

    def button(self, label, timeout=60):
        source = ("return [...document.querySelectorAll('button')].find(b => b.textContent.trim() === "
                  + json.dumps(label) + " && !b.disabled) || null;")
        return self.wait_for(source, f'the button "{label}"', timeout)

    def click(self, element):
        self.s("POST", f"/element/{element[ELEMENT]}/click", {})

    def field(self, label):
        source = ("const l = [...document.querySelectorAll('label')].find(x => x.textContent.trim() === "
                  + json.dumps(label) + "); return l ? document.getElementById(l.htmlFor) : null;")
        return self.wait_for(source, f'the field "{label}"')

    def type(self, element, text):
        self.s("POST", f"/element/{element[ELEMENT]}/value", {"text": text})

    def page_text(self):
        return self.script("return document.body.innerText")

    def screenshot(self, path):
        # Let the page paint what the DOM already shows before the picture is taken.
        self.s("POST", "/execute/async", {"script": "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)));", "args": []})
        data = self.s("GET", "/screenshot")
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def close_window(self):
        try:
            self.s("DELETE", "/window", timeout=20)
        except (RuntimeError, OSError):
            pass

    def end(self):
        try:
            self.s("DELETE", "", timeout=20)
        except (RuntimeError, OSError):
            pass
        self.session = None


def wait_exit_code(path, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path):
            with open(path) as f:
                text = f.read().strip()
            if text:
                return int(text)
        time.sleep(0.1)
    raise AssertionError("the program did not end after its window was closed")


def check(condition, message):
    if not condition:
        raise AssertionError(message)
    print("ok -", message)


def main():
    os.makedirs(ARTIFACTS, exist_ok=True)
    work = tempfile.mkdtemp(prefix="leafmark-desktop-")
    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    driver_process = None
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                break
            time.sleep(0.05)
        env = dict(os.environ)
        env.update({
            "DISPLAY": f":{display}",
            "XDG_CONFIG_HOME": os.path.join(work, "config"),
            "XDG_DATA_HOME": os.path.join(work, "data"),
            "XDG_CACHE_HOME": os.path.join(work, "cache"),
            "LEAFMARK_WEBVIEW_AUTOMATION": "1",
            "LEAFMARK_TEST_EXIT_FILE": os.path.join(work, "exit-code"),
        })
        env.pop("WAYLAND_DISPLAY", None)

        # An unwritable data folder: the program ends with 101 before any window.
        blocker = os.path.join(work, "not-a-folder")
        with open(blocker, "w") as f:
            f.write("a file where the config folder should be\n")
        bad = dict(env, XDG_CONFIG_HOME=blocker)
        bad.pop("LEAFMARK_WEBVIEW_AUTOMATION")
        started = time.time()
        failed = subprocess.run([BINARY], env=bad, capture_output=True, text=True, timeout=30)
        check(failed.returncode == 101, f"an unwritable data folder ends with 101 (got {failed.returncode})")
        check("Couldn't create app config dir: " in failed.stderr, "the report names the data folder failure")
        check(time.time() - started < 5 and not os.path.exists(os.path.join(work, "data", "com.leafmark.app", "webview")),
              "it ends before any window or web view exists")

        port = free_port()
        log = open(os.path.join(ARTIFACTS, "webdriver.log"), "w")
        driver_process = subprocess.Popen([DRIVER, f"--port={port}"], env=env, stdout=log, stderr=log)
        driver = Driver(port)
        driver.wait_ready()

        # First run: the window, the page from the embedded files, a book saved into SQLite.
        driver.start()
        rect = driver.s("GET", "/window/rect")
        check(round(rect["width"]) == 1280 and round(rect["height"]) == 820,
              f"the window opens at 1280 x 820 (got {rect['width']} x {rect['height']})")
        driver.wait_for("return location.href.startsWith('leafmark://app/') && !!document.querySelector('#root *')",
                        "the page from leafmark://app")
        check(driver.script("return window.isSecureContext"), "the local origin is a secure context")
        check(driver.script("""const m = window.__LEAFMARK_HOST__;
            return !!m && Object.isFrozen(m) && !Object.getOwnPropertyDescriptor(window, '__LEAFMARK_HOST__').writable
                && !Object.getOwnPropertyDescriptor(window, '__LEAFMARK_HOST__').configurable;"""),
              "the marker object is in place, frozen and fixed")
        forged = driver.s("POST", "/execute/async", {"script": """const done = arguments[0];
            window.webkit.messageHandlers.leafmark.postMessage(JSON.stringify({secret: 'guess', command: 'plugin:sql|select', args: '{}'}))
              .then(() => done('answered'), (e) => done('refused: ' + e.message));""", "args": []})
        check(forged.startswith("refused: "), f"a message without the run's secret is refused ({forged})")
        check(driver.script("return window.__LEAFMARK_HOST_DELIVER__('guess', 1, '{}') === false"),
              "channel delivery refuses a caller without the run's secret")
        framed = driver.s("POST", "/execute/async", {"script": """const done = arguments[0];
            const frame = document.createElement('iframe');
            frame.src = 'https://example.invalid/';
            document.body.appendChild(frame);
            setTimeout(() => { let href; try { href = frame.contentWindow.location.href; } catch (e) { href = 'foreign'; }
              frame.remove(); done(href); }, 1500);""", "args": []})
        check(framed == "about:blank", f"a foreign subframe is kept off the page (frame at {framed})")
        welcome = driver.button("Continue without an account")
        driver.click(welcome)
        driver.wait_for("return document.body.innerText.includes('SQLite on this computer')", "the SQLite store in the sidebar")
        check(True, "the sidebar shows \"SQLite on this computer\"")

        driver.s("POST", "/window/rect", {"width": 500, "height": 400})
        time.sleep(0.5)
        small = driver.s("GET", "/window/rect")
        check(small["width"] >= 900 and small["height"] >= 620,
              f"the window keeps its 900 x 620 minimum (got {small['width']} x {small['height']})")
        driver.s("POST", "/window/rect", {"width": 1280, "height": 820})

        driver.click(driver.button("Add book"))
        driver.type(driver.field("Title"), BOOK_TITLE)
        driver.type(driver.field("Primary author"), BOOK_AUTHOR)
        driver.click(driver.button("Save book"))
        driver.wait_for("return document.body.innerText.includes(" + json.dumps(BOOK_TITLE) + ")", "the saved book")
        time.sleep(0.5)
        driver.screenshot(os.path.join(ARTIFACTS, "library.png"))

        database = os.path.join(work, "config", "com.leafmark.app", "leafmark.db")
        rows = subprocess.run(["sqlite3", database, "SELECT data FROM books"], capture_output=True, text=True, timeout=30)
        check(rows.returncode == 0 and BOOK_TITLE in rows.stdout, "the book is in leafmark.db in the data folder")

        driver.close_window()
        code = wait_exit_code(env["LEAFMARK_TEST_EXIT_FILE"])
        check(code == 0, f"closing the window ends the program with exit code 0 (got {code})")
        driver.end()
        os.remove(env["LEAFMARK_TEST_EXIT_FILE"])

        # Second run: the book is still shown.
        driver.start()
        driver.wait_for("return document.body.innerText.includes('SQLite on this computer')", "the page after a restart")
        driver.wait_for("return document.body.innerText.includes(" + json.dumps(BOOK_TITLE) + ")", "the book after a restart")
        check(True, "the book is still shown after closing and restarting the program")
        driver.screenshot(os.path.join(ARTIFACTS, "after-restart.png"))
        driver.close_window()
        code = wait_exit_code(env["LEAFMARK_TEST_EXIT_FILE"])
        check(code == 0, f"closing the window again ends with exit code 0 (got {code})")
        driver.end()
        print("desktop end-to-end tests passed")
        return 0
    finally:
        if driver_process is not None:
            driver_process.terminate()
            try:
                driver_process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                driver_process.kill()
        xvfb.terminate()
        try:
            xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as error:
        print("not ok -", error, file=sys.stderr)
        sys.exit(1)
