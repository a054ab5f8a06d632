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
import ctypes
import re
import http.server
import struct
import threading
import zlib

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
        # A button's label is its text less what is hidden from readers (a busy label's other reading).
        source = ("const shown = b => { const c = b.cloneNode(true); "
                  "c.querySelectorAll('[aria-hidden=\"true\"]').forEach(e => e.remove()); return c.textContent.trim(); };"
                  "return [...document.querySelectorAll('button')].find(b => shown(b) === "
                  + json.dumps(label) + " && !b.disabled) || null;")
        return self.wait_for(source, f'the button "{label}"', timeout)

    def nav(self, label):
        source = ("return [...document.querySelectorAll('.primary-nav button, .primary-nav a')].find(b => b.textContent.includes("
                  + json.dumps(label) + ")) || null;")
        return self.wait_for(source, f'the navigation entry "{label}"')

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

    def screenshot(self, path, display):
        """The program's window as the X server shows it (the web view draws without the GPU, which the
        driver's own screenshot needs)."""
        # Let the page paint what the DOM already shows before the picture is taken.
        self.s("POST", "/execute/async", {"script": "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)));", "args": []})
        window = subprocess.run(["xwd", "-silent", "-display", f":{display}", "-name", self.script("return document.title")],
                                capture_output=True, check=True, timeout=30).stdout
        image = subprocess.run(["xwdtopnm"], input=window, capture_output=True, check=True, timeout=30).stdout
        with open(path, "wb") as out:
            out.write(subprocess.run(["pnmtopng"], input=image, capture_output=True, check=True, timeout=30).stdout)

    def invoke(self, command, args=None):
        """Sends one command through the page's marker object; answers (ok, value or error text)."""
        return self.s("POST", "/execute/async", {"script": """const [command, args, done] = arguments;
            window.__LEAFMARK_HOST__.invoke(command, JSON.stringify(args))
              .then((answer) => done([true, JSON.parse(answer)]), (error) => done([false, String(error && error.message || error)]));""",
                                                   "args": [command, args or {}]})

    def ok(self, command, args=None):
        done, value = self.invoke(command, args)
        if not done:
            raise AssertionError(f"{command} failed: {value}")
        return value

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


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def descendants(pid):
    out = []
    for child in children_of(pid):
        out.append(child)
        out.extend(descendants(child))
    return out


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def web_processes(root_pid):
    return [p for p in descendants(root_pid) if command_name(p).startswith("WebKitWebProc")]


def x_window_names(display):
    tree = subprocess.run(["xwininfo", "-root", "-tree", "-display", f":{display}"], capture_output=True, text=True, timeout=30)
    return tree.stdout


def close_x_window(display, name):
    """Asks the window titled `name` to close, as a window manager's close button does (WM_DELETE_WINDOW)."""
    found = re.search(r"^\s*(0x[0-9a-f]+) " + re.escape(json.dumps(name)), x_window_names(display), re.MULTILINE)
    if not found:
        raise AssertionError(f"no window titled {name!r}")

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x.XOpenDisplay(f":{display}".encode())
    window = int(found.group(1), 16)
    event = Event()
    event.message.type = 33  # ClientMessage
    event.message.window = window
    event.message.message_type = x.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.message.format = 32
    event.message.data[0] = x.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x.XFlush(connection)
    x.XCloseDisplay(connection)


def damaged_databases():
    """A database file with a garbage header, and a real one cut short."""
    source = tempfile.mktemp(suffix=".db")
    with sqlite3.connect(source) as db:
        db.execute("CREATE TABLE books (id TEXT PRIMARY KEY, data TEXT)")
        db.executemany("INSERT INTO books VALUES (?, ?)", [(str(i), "x" * 300) for i in range(100)])
    with open(source, "rb") as f:
        whole = f.read()
    os.remove(source)
    return [("a garbage header", b"not a database, " * 512), ("a file cut short", whole[: len(whole) // 2])]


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


def png_bytes(width, height, rgb):
    """A plain RGB PNG of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


class CoverServer:
    """A cover server over plain http on loopback, as catalogue answers and the account server's archive give
    addresses; it lets any origin read its images, as public cover servers do."""

    def __init__(self):
        self.requests = []
        cover = png_bytes(60, 90, (200, 40, 40))
        requests = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                if not self.path.startswith("/covers/"):
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(len(cover)))
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()
                self.wfile.write(cover)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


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
    covers = CoverServer()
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
        failed = subprocess.run([BINARY], env=bad, capture_output=True, text=True, timeout=60)
        check(failed.returncode == 101, f"an unwritable data folder ends with 101 (got {failed.returncode})")
        check("Couldn't create app config dir: " in failed.stderr, "the report names the data folder failure")
        # Loading the program takes seconds on a loaded machine, so the web view's folder tells, not the clock.
        check(not os.path.exists(os.path.join(work, "data", "com.leafmark.app", "webview")),
              "it ends before any window or web view exists")

        # A damaged database: the report on standard error and in a dialog naming the file, exit code 101, the file as it was.
        title = "Leafmark: leafmark.db could not be opened"
        for number, (kind, content) in enumerate(damaged_databases()):
            home = os.path.join(work, f"damaged-{number}")
            database = os.path.join(home, "com.leafmark.app", "leafmark.db")
            os.makedirs(os.path.dirname(database))
            with open(database, "wb") as f:
                f.write(content)
            damaged = dict(env, XDG_CONFIG_HOME=home)
            damaged.pop("LEAFMARK_WEBVIEW_AUTOMATION")
            program = subprocess.Popen([BINARY], env=damaged, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            deadline = time.time() + 60
            while time.time() < deadline and title not in x_window_names(display) and program.poll() is None:
                time.sleep(0.25)
            check(title in x_window_names(display), f"with {kind}, a dialog names the damaged file")
            close_x_window(display, title)
            _, errors = program.communicate(timeout=30)
            check(program.returncode == 101, f"once it is closed, the program ends with 101 (got {program.returncode})")
            check("error while running Leafmark: failed to initialize plugin `sql`: error returned from database: " in errors,
                  f"the report is on standard error ({errors.strip()!r})")
            with open(database, "rb") as f:
                check(f.read() == content, "and the damaged file is unchanged")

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
        held = driver.ok("plugin:window|inner_size")
        check(held["width"] >= 900 and held["height"] >= 620,
              f"the window's size command reports the minimum holding too (got {held})")

        # The shell's own commands act on the real window.
        check(driver.ok("plugin:window|title") == "Leafmark", "the window's title command answers \"Leafmark\"")
        check(driver.ok("plugin:app|version") == "1.0.3", "the version command answers the manifest's 1.0.3")
        driver.s("POST", "/window/rect", {"width": 1100, "height": 700})
        time.sleep(0.5)
        resized = driver.ok("plugin:window|inner_size")
        check(resized == {"width": 1100, "height": 700}, f"the size command follows the window's new size (got {resized})")
        driver.s("POST", "/window/rect", {"width": 1280, "height": 820})
        time.sleep(0.5)
        check(driver.ok("plugin:window|inner_size") == {"width": 1280, "height": 820}, "and its size once it is back at 1280 x 820")
        config_dir = driver.ok("plugin:path|resolve_directory", {"directory": "AppConfig"})
        check(config_dir == os.path.join(work, "config", "com.leafmark.app"), f"the application's config folder is the XDG one ({config_dir})")
        heard = driver.s("POST", "/execute/async", {"script": """const done = arguments[0];
            const host = window.__LEAFMARK_HOST__;
            const channel = host.registerChannel((text) => { const m = JSON.parse(text); if (m.message) done(m.message); });
            host.invoke('plugin:event|listen', JSON.stringify({event: 'shelf-changed', handler: '__CHANNEL__:' + channel}))
              .then(() => host.invoke('plugin:event|emit', JSON.stringify({event: 'shelf-changed', payload: {shelf: 'To read'}})))
              .catch((e) => done('failed: ' + e));""", "args": []})
        check(isinstance(heard, dict) and heard.get("event") == "shelf-changed" and heard.get("payload") == {"shelf": "To read"},
              f"an event the page emits reaches the page's listener through the host ({heard})")

        # The content policy: served with the page, an inline script put into the page does not run.
        policy = driver.s("POST", "/execute/async", {"script": """const done = arguments[0];
            fetch('/index.html').then((r) => done(r.headers.get('content-security-policy')), (e) => done('failed: ' + e));""", "args": []})
        check(isinstance(policy, str) and "script-src 'self';" in policy and "object-src 'none'" in policy,
              f"the page is served with its content policy ({policy})")
        injected = driver.s("POST", "/execute/async", {"script": """const done = arguments[0];
            const violations = [];
            document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
            const script = document.createElement('script');
            script.textContent = 'window.__injectedScript = 1;';
            document.body.appendChild(script);
            const holder = document.createElement('div');
            holder.innerHTML = '<img src="data:," onerror="window.__injectedHandler = 1">';
            document.body.appendChild(holder);
            const link = document.createElement('a');
            link.href = 'javascript:window.__injectedLink = 1';
            document.body.appendChild(link);
            link.click();
            setTimeout(() => { script.remove(); holder.remove(); link.remove();
              done({script: window.__injectedScript, handler: window.__injectedHandler, link: window.__injectedLink, violations}); }, 800);""",
                                                      "args": []})
        check(injected.get("script") is None and injected.get("handler") is None and injected.get("link") is None,
              f"inline script, an inline handler and a javascript: link put into the page do not run ({injected})")
        check(any(v.startswith("script-src") for v in injected.get("violations", [])),
              "the policy reports what it blocked")

        # Covers over plain http (catalogue answers, the loopback account server's archive) load as images.
        shown = driver.s("POST", "/execute/async", {"script": """const [address, done] = arguments;
            const image = new Image();
            image.onload = () => done(image.naturalWidth + 'x' + image.naturalHeight);
            image.onerror = () => done('not loaded');
            image.src = address;""", "args": [covers.base + "/covers/shown.png"]})
        check(shown == "60x90", f"a cover served over plain http loads as an image ({shown})")

        driver.click(driver.button("Add book"))
        driver.type(driver.field("Title"), BOOK_TITLE)
        driver.type(driver.field("Primary author"), BOOK_AUTHOR)
        driver.type(driver.field("Cover URL"), covers.base + "/covers/saved.png")
        driver.click(driver.button("Save book"))
        driver.wait_for("return document.body.innerText.includes(" + json.dumps(BOOK_TITLE) + ")", "the saved book")
        driver.wait_for("return [...document.querySelectorAll('img')].some((i) => i.src.startsWith('data:image/jpeg') && i.complete && i.naturalWidth > 0)",
                        "the book's cover on its card")
        time.sleep(0.5)
        driver.screenshot(os.path.join(ARTIFACTS, "library.png"), display)
        driver.click(driver.nav("Statistics"))
        driver.wait_for("return [...document.querySelectorAll('.stat-chart canvas')].some(c => c.width > 0 && c.height > 0)",
                        "a chart drawn on the statistics page")
        check(True, "the statistics page draws its charts under the content policy")
        driver.click(driver.nav("Library"))

        database = os.path.join(work, "config", "com.leafmark.app", "leafmark.db")
        rows = subprocess.run(["sqlite3", database, "SELECT data FROM books"], capture_output=True, text=True, timeout=30)
        check(rows.returncode == 0 and BOOK_TITLE in rows.stdout, "the book is in leafmark.db in the data folder")
        stored = json.loads(rows.stdout.strip().splitlines()[0])
        check(stored.get("coverUrl") == covers.base + "/covers/saved.png" and "/covers/saved.png" in covers.requests
              and str(stored.get("cachedCoverDataUrl", "")).startswith("data:image/jpeg;base64,"),
              "the http cover is fetched and its local copy stored with the book")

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
        driver.screenshot(os.path.join(ARTIFACTS, "after-restart.png"), display)

        driver.close_window()
        code = wait_exit_code(env["LEAFMARK_TEST_EXIT_FILE"])
        check(code == 0, f"closing the window again ends with exit code 0 (got {code})")
        driver.end()
        os.remove(env["LEAFMARK_TEST_EXIT_FILE"])

        # Third run: the page's web process dies. The driver ends its session on a page crash, so the
        # program is watched from outside: its own report, its web processes and its windows.
        driver.start()
        driver.wait_for("return document.body.innerText.includes(" + json.dumps(BOOK_TITLE) + ")", "the book in the third run")
        programs = [p for p in descendants(driver_process.pid) if command_name(p) == "leafmark"]
        check(len(programs) == 1, f"one program runs ({programs})")
        renderers = web_processes(programs[0])
        check(len(renderers) == 1, f"the program runs one web process ({renderers})")
        log_path = os.path.join(ARTIFACTS, "webdriver.log")
        os.kill(renderers[0], 9)
        deadline = time.time() + 30
        while time.time() < deadline and not [p for p in web_processes(programs[0]) if p != renderers[0]]:
            time.sleep(0.25)
        time.sleep(3)
        again = web_processes(programs[0])
        check(len(again) == 1 and again[0] != renderers[0], f"after its web process is killed the page is loaded again in a new one ({again})")
        with open(log_path) as f:
            check("the page's web process ended (it crashed); reloading the page" in f.read(), "the program says it reloaded the page")
        os.kill(again[0], 9)
        deadline = time.time() + 20
        while time.time() < deadline and "Leafmark: the page stopped" not in x_window_names(display):
            time.sleep(0.25)
        check("Leafmark: the page stopped" in x_window_names(display),
              "killed again within a minute, the program shows its message with a Reload button instead of reloading")
        time.sleep(2)
        check(not web_processes(programs[0]), "and starts no new web process until the reader asks")
        os.kill(programs[0], 15)
        wait_exit_code(env["LEAFMARK_TEST_EXIT_FILE"])
        driver.session = None
        print("desktop end-to-end tests passed")
        return 0
    finally:
        covers.close()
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
