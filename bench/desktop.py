#!/usr/bin/env python3
"""Desktop figures, under an Xvfb of its own through WebKitWebDriver; prints numbers, never passes or fails."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
import driver as desktop  # noqa: E402

LEAFMARK = os.path.join(ROOT, "build", "host", "leafmark")
BARE = os.path.join(ROOT, "build", "host", "leafmark_bare_window_bench")
RUNS = 10
CALLS = 10_000

LIBRARY_PAINTED = """const done = arguments[0];
  if (document.body && document.body.innerText.includes('SQLite on this computer')) requestAnimationFrame(() => done(true));
  else done(false);"""
BARE_PAINTED = """const done = arguments[0];
  if (document.readyState === 'complete') requestAnimationFrame(() => done(true)); else done(false);"""

ROUND_TRIPS = """const [calls, done] = arguments;
  const host = window.__LEAFMARK_HOST__;
  const args = JSON.stringify({ db: 'sqlite:leafmark.db', query: 'SELECT 1 AS one', values: [] });
  (async () => {
    const times = [];
    const first = performance.now();
    for (let i = 0; i < calls; i++) {
      const start = performance.now();
      await host.invoke('plugin:sql|select', args);
      times.push(performance.now() - start);
    }
    done({ times, total: performance.now() - first });
  })().catch((e) => done(String(e)));"""


def pss_kib(root_pid):
    """PSS of a process and all its descendants (the program and its web processes)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(parent, []).append(int(entry))
        except OSError:
            pass
    total, stack = 0, [root_pid]
    while stack:
        pid = stack.pop()
        stack.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def launcher_pid(driver_pid):
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    if b"launch.sh" in f.read():
                        return int(entry)
            except OSError:
                pass
    return None


def session_until(driver, binary, env, painted):
    if os.path.exists(env["LEAFMARK_TEST_EXIT_FILE"]):
        os.remove(env["LEAFMARK_TEST_EXIT_FILE"])
    start = time.perf_counter()
    driver.start(binary)
    while not driver.s("POST", "/execute/async", {"script": painted, "args": []}):
        time.sleep(0.01)
    return time.perf_counter() - start


def close(driver, env):
    driver.close_window()
    desktop.wait_exit_code(env["LEAFMARK_TEST_EXIT_FILE"])
    driver.end()


def main():
    work = tempfile.mkdtemp(prefix="leafmark-bench-")
    display = desktop.free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    driver_process = None
    try:
        time.sleep(0.5)
        env = dict(os.environ, DISPLAY=f":{display}", XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_DATA_HOME=os.path.join(work, "data"), XDG_CACHE_HOME=os.path.join(work, "cache"),
                   LEAFMARK_WEBVIEW_AUTOMATION="1", LEAFMARK_TEST_EXIT_FILE=os.path.join(work, "exit-code"))
        port = desktop.free_port()
        driver_process = subprocess.Popen(["/usr/bin/WebKitWebDriver", f"--port={port}"], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        driver = desktop.Driver(port)
        driver.wait_ready()
        # Leafmark asks first for an account choice; make that once so every start paints the library.
        session_until(driver, LEAFMARK, env, "arguments[0](!!document.querySelector('button'))")
        driver.click(driver.button("Continue without an account"))
        close(driver, env)

        ours, bare = [], []
        for _ in range(RUNS):
            ours.append(session_until(driver, LEAFMARK, env, LIBRARY_PAINTED))
            close(driver, env)
            bare.append(session_until(driver, BARE, env, BARE_PAINTED))
            close(driver, env)
        ours_ms, bare_ms = statistics.median(ours) * 1000, statistics.median(bare) * 1000
        print(f"start-up to the library's first paint: median {ours_ms:.0f} ms over {RUNS} starts")
        print(f"bare WebKitGTK window, empty page:     median {bare_ms:.0f} ms  (ratio {ours_ms / bare_ms:.2f})")

        session_until(driver, LEAFMARK, env, LIBRARY_PAINTED)
        answer = driver.s("POST", "/execute/async", {"script": ROUND_TRIPS, "args": [CALLS]}, timeout=600)
        if isinstance(answer, str):
            print("round trip failed:", answer)
        else:
            # The page's clock is coarse (about 1 ms), so the mean over the whole run is printed beside them.
            times = sorted(answer["times"])
            print(f"plugin:sql|select round trip over {CALLS} calls: median {statistics.median(times):.3f} ms, "
                  f"p99 {times[int(len(times) * 0.99)]:.3f} ms, mean {answer['total'] / CALLS:.3f} ms")
        pid = launcher_pid(driver_process.pid)
        if pid:
            print(f"memory (PSS of the program and its web processes): {pss_kib(pid) / 1024:.0f} MiB")
        close(driver, env)
        session_until(driver, BARE, env, BARE_PAINTED)
        pid = launcher_pid(driver_process.pid)
        if pid:
            print(f"memory of the bare window:                          {pss_kib(pid) / 1024:.0f} MiB")
        close(driver, env)
    finally:
        if driver_process is not None:
            driver_process.terminate()
            driver_process.wait(timeout=10)
        xvfb.terminate()
        xvfb.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
