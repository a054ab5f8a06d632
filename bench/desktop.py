#!/usr/bin/env python3
"""Desktop figures of the real program under an Xvfb of its own, driven through WebKitWebDriver, each
against its floor measured in the same run. Prints medians with their spread; never passes or fails.

  start-up to the library's first paint, 1,000 and 50,000 books    vs a bare WebKitGTK window
  start-up to the whole library listed, 10,000 to 100,000 books    vs the same bare window
  memory (PSS of all processes, settled), 10,000 to 100,000 books  vs the bare window, drawing without the GPU as the program does
  interactions with 10,000 books (save, shelf, table, statistics)  vs one trivial change of the page (scrolling: vs a plain page as high)
  bulkPutBooks of 10,000 books through the window                  vs the same statements, SQLite autocommit
  memory of the host and web process after one 50 MB argument      vs the same processes before it
  the many-record flows, 10,000 books with 4 backups stored          vs JSON.stringify of the library
  the flows over a whole library of 50,000 books (import, undo, tag all, delete all, restore)
                                                                    vs 50,000 puts, SQLite autocommit
  the first start of the day, 50,000 books with 4 backups stored    vs the bare window (freeze and peak memory)
"""

import json
import os
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
from datetime import datetime, timedelta, timezone

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
import driver as desktop  # noqa: E402

BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build", "host"))
LEAFMARK = os.path.realpath(os.path.join(BUILD, "leafmark"))
BARE = os.path.realpath(os.path.join(BUILD, "leafmark_bare_window_bench"))
PAGE_BUNDLE = os.environ["LEAFMARK_BENCH_PAGE"]
INTERACTIONS_BUNDLE = os.environ["LEAFMARK_BENCH_INTERACTIONS"]
LIBRARY_WRITER = os.environ["LEAFMARK_BENCH_LIBRARY"]
MEMORY_BOOKS = [int(n) for n in os.environ.get("BENCH_MEMORY_BOOKS", "10000,50000,100000").split(",")]
WHOLE_BOOKS = [int(n) for n in os.environ.get("BENCH_WHOLE_BOOKS", "10000,50000,100000").split(",")]
RUNS = int(os.environ.get("BENCH_RUNS", "5"))
LARGE_FLOW_RUNS = int(os.environ.get("BENCH_LARGE_FLOW_RUNS", "3"))
LARGE_FLOW_BOOKS = int(os.environ.get("BENCH_LARGE_FLOW_BOOKS", "50000"))
# A start-up pair takes about a second, and one pair moves on a shared machine by a fifth: more of them.
STARTUP_RUNS = int(os.environ.get("BENCH_STARTUP_RUNS", str(max(RUNS, 11))))
SETTLE_SECONDS = 12

BOOK_PAINTED = """const done = arguments[0];
  if (document.querySelector('.book-card, .library-table tbody tr')) requestAnimationFrame(() => done(true));
  else done(false);"""
BARE_PAINTED = """const done = arguments[0];
  if (document.readyState === 'complete') requestAnimationFrame(() => done(true)); else done(false);"""
WHOLE_LIBRARY = """const [count, done] = arguments;
  done(!!document.body && document.body.innerText.includes(count + ' books in your collection'));"""
RUN_INTERACTION = """const [name, done] = arguments;
  window.__leafmarkInteractions.run(name).then(done, (e) => done('failed: ' + String(e)));"""
CALL_BENCH = """const [name, args, done] = arguments;
  window.__leafmarkBench[name](...args).then(done, (e) => done('failed: ' + String(e)));"""

# Started once the first card shows: the longest gap between two frames of the page, every gap of over
# 100 ms as [when it ended, how long], and the time of the first frame that drew the whole library's
# count (read from the library's header each frame, which costs no layout). A gap that ends on that
# frame belongs to drawing the whole library; the gaps that begin after it are the work that follows.
FRAME_GAPS = """const [count] = arguments;
  const probe = { gaps: [], longest: 0, last: performance.now(), wholeAt: undefined };
  const counts = [String(count), count.toLocaleString('en-US')].map((n) => n + ' books in your collection');
  window.__leafmarkFrameGaps = probe;
  const frame = (now) => {
    probe.longest = Math.max(probe.longest, now - probe.last);
    if (now - probe.last > 100) probe.gaps.push([now, now - probe.last]);
    probe.last = now;
    if (probe.wholeAt === undefined) {
      const header = document.querySelector('[data-view="library"]')?.firstElementChild?.textContent ?? '';
      if (counts.some((text) => header.includes(text))) probe.wholeAt = now;
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return performance.now();"""
READ_FRAME_GAPS = """const p = window.__leafmarkFrameGaps; const longest = (gaps) => Math.max(0, ...gaps.map((gap) => gap[1]));
  return [p.longest, longest(p.gaps.filter((gap) => p.wholeAt !== undefined && gap[0] - gap[1] >= p.wholeAt))];"""

STATUSES = ["read", "want_to_read", "currently_reading", "not_started", "on_hold", "did_not_finish"]
SURNAMES = ["Le Guin", "Herbert", "Austen", "Tolkien", "Smith", "Brown", "García Márquez", "Okafor", "Tanaka"]


def print_inside(runs, key):
    """The first run's milliseconds inside each store call of one flow, when the page reports them."""
    inside = runs[0].get("inside", {}).get(key)
    if inside:
        print("    (first run, ms inside the store's calls: "
              + ", ".join(f"{name} {ms:,}" for name, ms in sorted(inside.items(), key=lambda item: -item[1])) + ")")


def spread(values, unit=""):
    """"median [min–max]" of a list of figures."""
    return f"{statistics.median(values):.0f}{unit} [{min(values):.0f}–{max(values):.0f}]"


def run_ratios(ours, floor):
    """Each run's figure over its floor's; a floor measured as 0 (below the timer's step) gives no ratio."""
    return [a / b for a, b in zip(ours, floor) if b > 0]


def ratio_line(label, ours, floor, unit, goal):
    ratios = run_ratios(ours, floor)
    told = f"{statistics.median(ratios):.2f} [{min(ratios):.2f}–{max(ratios):.2f}]" if ratios else "- (every floor measured 0)"
    print(f"{label}: {spread(ours, unit)} vs floor {spread(floor, unit)}: ratio {told} (goal <= {goal})", flush=True)


def generated_book(i):
    return {
        "id": f"book-{i}", "title": f"The {['Silent', 'Hidden', 'Last', 'Golden', 'Broken'][i % 5]} River {i}",
        "author": f"{['Ursula', 'Frank', 'Jane', 'Chimamanda', 'Haruki'][i % 5]} {SURNAMES[i % len(SURNAMES)]}",
        "additionalAuthors": [], "isbn": str(9780000000000 + i), "pages": 100 + i % 700,
        "series": f"Series {i % 200}" if i % 3 == 0 else None, "publisher": ["Harbor House", "Penguin", "Tor"][i % 3],
        "genre": ["Fiction", "Science Fiction", "History"][i % 3], "status": STATUSES[i % len(STATUSES)],
        "rating": ((i % 10) + 1) / 2, "shelfIds": [], "tags": [f"tag-{i % 50}", "owned"],
        "readDates": [f"20{10 + i % 15}-0{i % 9 + 1}-1{i % 10}"] if i % 2 == 0 else [],
        "createdAt": "2024-01-01T00:00:00.000Z", "updatedAt": f"2024-01-{1 + i % 28:02d}T00:00:{i % 60:02d}.000Z",
    }


def fill_library(db_path, count):
    """The program's own database holding `count` books (the tables as the page creates them)."""
    with sqlite3.connect(db_path) as db:
        for table in ("books", "shelves", "goals"):
            db.execute(f"CREATE TABLE IF NOT EXISTS {table} (id TEXT PRIMARY KEY NOT NULL, data TEXT NOT NULL, updated_at TEXT NOT NULL)")
        db.execute("CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")
        db.execute("DELETE FROM books")
        rows = []
        for i in range(count):
            book = {k: v for k, v in generated_book(i).items() if v is not None}
            rows.append((book["id"], json.dumps(book, ensure_ascii=False, separators=(",", ":")), book["updatedAt"]))
        db.executemany("INSERT INTO books (id, data, updated_at) VALUES (?, ?, ?)", rows)
    os.sync()


def fill_realistic_library(db_path, count, work):
    """The program's own database holding the generated library of web/bench/realisticLibrary.ts: a long
    tail of authors, descriptions, reviews, sessions, manual and smart shelves, goals."""
    source = os.path.join(work, f"library-{count}.json")
    if not os.path.exists(source):
        subprocess.run(["node", LIBRARY_WRITER, str(count), source], check=True)
    with open(source, encoding="utf-8") as f:
        library = json.load(f)
    with sqlite3.connect(db_path) as db:
        for table in ("books", "shelves", "goals"):
            db.execute(f"CREATE TABLE IF NOT EXISTS {table} (id TEXT PRIMARY KEY NOT NULL, data TEXT NOT NULL, updated_at TEXT NOT NULL)")
            db.execute(f"DELETE FROM {table}")
            db.executemany(f"INSERT INTO {table} (id, data, updated_at) VALUES (?, ?, ?)",
                           [(r["id"], json.dumps(r, ensure_ascii=False, separators=(",", ":")), r["updatedAt"]) for r in library[table]])
        db.execute("CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")
    os.sync()


def replay_with_c_api(source_path, target_path):
    """The statements of one bulkPutBooks (INSERT OR REPLACE, then the tombstone DELETE, per book) run again
    through SQLite's C API (Python's binding, autocommit) with the host's connection settings."""
    with sqlite3.connect(source_path) as source:
        rows = source.execute("SELECT id, data, updated_at FROM books ORDER BY rowid").fetchall()
    db = sqlite3.connect(target_path, isolation_level=None)
    db.execute("PRAGMA journal_mode = WAL")
    db.execute("PRAGMA foreign_keys = ON")
    db.execute("PRAGMA synchronous = NORMAL")
    db.execute("PRAGMA busy_timeout = 5000")
    db.execute("CREATE TABLE books (id TEXT PRIMARY KEY NOT NULL, data TEXT NOT NULL, updated_at TEXT NOT NULL)")
    db.execute("CREATE TABLE tombstones (id TEXT PRIMARY KEY NOT NULL, deleted_at TEXT NOT NULL)")
    start = time.perf_counter()
    for book_id, data, updated_at in rows:
        db.execute("INSERT OR REPLACE INTO books (id, data, updated_at) VALUES (?1, ?2, ?3)", (book_id, data, updated_at))
        db.execute("DELETE FROM tombstones WHERE id = ?1", (book_id,))
    elapsed = time.perf_counter() - start
    db.close()
    return elapsed * 1000, len(rows)


def process_tree():
    children, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(parent, []).append(int(entry))
            names[int(entry)] = os.path.realpath(f"/proc/{entry}/exe")
        except OSError:
            pass
    return children, names


def descendants(root, children):
    out, stack = [], [root]
    while stack:
        pid = stack.pop()
        out.append(pid)
        stack.extend(children.get(pid, []))
    return out


def pss_mib(pids, fields=("Pss:",)):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith(fields):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def uss_mib(pids):
    """Memory no other process shares: steadier than PSS, whose shares of the WebKit libraries move with
    every other WebKit process on the machine."""
    return pss_mib(pids, ("Private_Clean:", "Private_Dirty:"))


class Bench:
    def __init__(self, work, display):
        self.work = work
        self.env = dict(os.environ, DISPLAY=f":{display}", XDG_CONFIG_HOME=os.path.join(work, "config"),
                        XDG_DATA_HOME=os.path.join(work, "data"), XDG_CACHE_HOME=os.path.join(work, "cache"),
                        LEAFMARK_WEBVIEW_AUTOMATION="1", LEAFMARK_TEST_EXIT_FILE=os.path.join(work, "exit-code"))
        self.db_path = os.path.join(work, "config", "com.leafmark.app", "leafmark.db")
        port = desktop.free_port()
        self.driver_process = subprocess.Popen(["/usr/bin/WebKitWebDriver", f"--port={port}"], env=self.env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.driver = desktop.Driver(port)
        self.driver.wait_ready()
        with open(PAGE_BUNDLE) as f:
            self.page_bundle = f.read()

    def program_pid(self, binary):
        """The one process of `binary` started by this session's launcher: the figures time that program."""
        children, names = process_tree()
        found = [pid for pid in descendants(self.driver_process.pid, children) if names.get(pid) == binary]
        if len(found) != 1:
            raise RuntimeError(f"expected one started {binary}, found {found}")
        return found[0]

    def start(self, binary, painted, args=()):
        if os.path.exists(self.env["LEAFMARK_TEST_EXIT_FILE"]):
            os.remove(self.env["LEAFMARK_TEST_EXIT_FILE"])
        start = time.perf_counter()
        self.driver.start(binary)
        while not self.driver.s("POST", "/execute/async", {"script": painted, "args": list(args)}):
            time.sleep(0.005)
        elapsed = (time.perf_counter() - start) * 1000
        self.pid = self.program_pid(binary)
        return elapsed

    def wait(self, script, args, timeout=300):
        deadline = time.time() + timeout
        # A large library's whole read can keep the window from answering for over a minute on a loaded machine.
        while not self.driver.s("POST", "/execute/async", {"script": script, "args": list(args)}, timeout=timeout):
            if time.time() > deadline:
                raise RuntimeError("the library did not finish loading")
            time.sleep(0.02)

    def close(self):
        self.driver.close_window()
        desktop.wait_exit_code(self.env["LEAFMARK_TEST_EXIT_FILE"])
        self.driver.end()

    def pss_now(self):
        children, _ = process_tree()
        return pss_mib(descendants(self.pid, children))

    def uss_now(self):
        children, _ = process_tree()
        return uss_mib(descendants(self.pid, children))

    def pss_by_program(self):
        """PSS of each kind of process (the program itself, its web process, its network process)."""
        children, names = process_tree()
        out = {}
        for pid in descendants(self.pid, children):
            name = os.path.basename(names.get(pid, "?"))
            out[name] = out.get(name, 0) + pss_mib([pid])
        return out

    def peak_rss_mib(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return 0

    def call_page(self, name, *args, seconds=900):
        # A flow at 10,000 books outlasts the session's default 30 s for an asynchronous script.
        self.driver.s("POST", "/timeouts", {"script": seconds * 1000})
        self.driver.s("POST", "/execute/sync", {"script": self.page_bundle, "args": []})
        answer = self.driver.s("POST", "/execute/async", {"script": CALL_BENCH, "args": [name, list(args)]}, timeout=seconds)
        if isinstance(answer, str):
            raise RuntimeError(answer)
        return answer

    def choose_no_account(self):
        self.start(LEAFMARK, "arguments[0](!!document.querySelector('button'))")
        self.driver.click(self.driver.button("Continue without an account"))
        self.close()

    def start_up(self, count):
        fill_library(self.db_path, count)
        ours, bare = [], []
        for _ in range(STARTUP_RUNS):
            ours.append(self.start(LEAFMARK, BOOK_PAINTED))
            self.wait(WHOLE_LIBRARY, [count])
            self.close()
            bare.append(self.start(BARE, BARE_PAINTED))
            self.close()
        return ours, bare

    def whole_library(self, count):
        """Start until every book of the generated library is in the list and its count shows, paired
        with a bare window's start to its first paint."""
        fill_realistic_library(self.db_path, count, self.work)
        ours, bare = [], []
        for _ in range(max(3, RUNS)):
            start = time.perf_counter()
            self.start(LEAFMARK, BOOK_PAINTED)
            self.wait(WHOLE_LIBRARY, [count])
            ours.append((time.perf_counter() - start) * 1000)
            self.close()
            bare.append(self.start(BARE, BARE_PAINTED))
            self.close()
        return ours, bare

    def settled_pss(self):
        """PSS once the start-up work is over: the daily backup and the collectors' timers run for some
        seconds after the library shows, so it samples each second for SETTLE_SECONDS and keeps the last
        figure, and the highest one seen on the way."""
        samples = []
        for _ in range(SETTLE_SECONDS):
            time.sleep(1)
            samples.append(self.pss_now())
        return samples[-1], max(samples)

    def memory(self, count):
        fill_realistic_library(self.db_path, count, self.work)
        ours, bare, parts, bare_parts = [], [], [], []
        self.uss = ([], [])
        self.peaks = ([], [])
        for _ in range(max(3, RUNS // 2)):
            self.start(LEAFMARK, BOOK_PAINTED)
            self.wait(WHOLE_LIBRARY, [count])
            settled, peak = self.settled_pss()
            ours.append(settled)
            self.peaks[0].append(peak)
            self.uss[0].append(self.uss_now())
            parts.append(self.pss_by_program())
            self.close()
            self.start(BARE, BARE_PAINTED)
            settled, peak = self.settled_pss()
            bare.append(settled)
            self.peaks[1].append(peak)
            self.uss[1].append(self.uss_now())
            bare_parts.append(self.pss_by_program())
            self.close()
        def medians(of):
            names = sorted({name for part in of for name in part})
            return ", ".join(f"{name} {statistics.median([part.get(name, 0) for part in of]):.0f}" for name in names)
        self.memory_parts = medians(parts)
        self.bare_memory_parts = medians(bare_parts)
        return ours, bare

    def interactions(self, count):
        """Each interaction of bench/interactions.ts run in turn, RUNS rounds in one window whose start-up
        work has settled: {name: ([painted ms], [longest freeze ms])}."""
        fill_realistic_library(self.db_path, count, self.work)
        self.start(LEAFMARK, BOOK_PAINTED)
        self.wait(WHOLE_LIBRARY, [count])
        time.sleep(SETTLE_SECONDS)
        self.driver.s("POST", "/timeouts", {"script": 600_000})
        with open(INTERACTIONS_BUNDLE) as f:
            self.driver.s("POST", "/execute/sync", {"script": f.read(), "args": []})
        names = self.driver.s("POST", "/execute/sync", {"script": "return window.__leafmarkInteractions.names", "args": []})
        figures = {name: ([], []) for name in names}
        for _ in range(max(3, RUNS)):
            for name in names:
                answer = self.driver.s("POST", "/execute/async", {"script": RUN_INTERACTION, "args": [name]}, timeout=900)
                if isinstance(answer, str):
                    raise RuntimeError(f"{name}: {answer}")
                figures[name][0].append(answer["painted"])
                figures[name][1].append(answer["freeze"])
        self.close()
        return figures

    def bulk_put(self, count):
        ours, floor = [], []
        data_dir = os.path.dirname(self.db_path)
        for run in range(max(3, RUNS // 2)):
            fill_library(self.db_path, 0)
            self.start(LEAFMARK, "arguments[0](!!document.querySelector('.page-header'))")
            name = f"bench-bulk-{run}-{random.randrange(1 << 30)}.db"
            ours.append(self.call_page("bulkPutBooks", f"sqlite:{name}", count))
            self.close()
            target = os.path.join(self.work, f"floor-{run}.db")
            elapsed, rows = replay_with_c_api(os.path.join(data_dir, name), target)
            if rows != count:
                raise RuntimeError(f"the window stored {rows} books, not {count}")
            floor.append(elapsed)
        return ours, floor

    def large_argument(self, megabytes):
        fill_library(self.db_path, 1000)
        self.start(LEAFMARK, BOOK_PAINTED)
        self.wait(WHOLE_LIBRARY, [1000])
        time.sleep(2)
        children, names = process_tree()
        web = [pid for pid in descendants(self.pid, children) if "WebKitWebProcess" in names.get(pid, "")]

        def figures():
            return pss_mib([self.pid]), pss_mib(web)

        host_before, web_before = figures()
        took = self.call_page("largeArgument", "sqlite:bench-large.db", megabytes * 1_000_000)
        time.sleep(3)
        host_after, web_after = figures()
        self.large_peak = self.peak_rss_mib()
        self.close()
        return took, (host_before, host_after), (web_before, web_after)

    def flows(self, count):
        """Each flow's milliseconds per run, as the window runs them on a database of its own."""
        runs = []
        for run in range(max(3, RUNS // 2)):
            fill_library(self.db_path, 0)
            self.start(LEAFMARK, "arguments[0](!!document.querySelector('.page-header'))")
            runs.append(self.call_page("flows", f"sqlite:bench-flows-{run}-{random.randrange(1 << 30)}.db", count))
            self.close()
        return runs

    def large_flows(self, count):
        """Each whole-library flow's milliseconds per run, and per run the floor: the books the window
        holds at the end put again through the C API in autocommit, as bulk_put's floor."""
        runs, floor = [], []
        data_dir = os.path.dirname(self.db_path)
        for run in range(LARGE_FLOW_RUNS):
            fill_library(self.db_path, 0)
            self.start(LEAFMARK, "arguments[0](!!document.querySelector('.page-header'))")
            name = f"bench-large-flows-{run}-{random.randrange(1 << 30)}.db"
            runs.append(self.call_page("largeFlows", f"sqlite:{name}", count, seconds=7200))
            self.close()
            elapsed, rows = replay_with_c_api(os.path.join(data_dir, name), os.path.join(self.work, f"large-floor-{run}.db"))
            if rows != count:
                raise RuntimeError(f"the window holds {rows} books after the restore, not {count}")
            floor.append(elapsed)
        return runs, floor
    def store_backups(self, count, backups):
        """`backups` stored backups of the library as the page keeps them (each in a slot of its own, and the
        index), the last automatic one taken yesterday, so the next start is the first of the day."""
        with open(os.path.join(self.work, f"library-{count}.json"), encoding="utf-8") as f:
            library = json.load(f)
        yesterday = datetime.now(timezone.utc) - timedelta(days=1)
        index = []
        with sqlite3.connect(self.db_path) as db:
            db.execute("DELETE FROM metadata WHERE key LIKE 'localBackup%' OR key = 'lastAutomaticBackupDate:v1'")
            for slot in range(backups):
                created = (yesterday - timedelta(hours=slot)).isoformat(timespec="milliseconds").replace("+00:00", "Z")
                backup = {"format": "leafmark-backup", "backupVersion": 1, "appVersion": "1.0.3", "createdAt": created,
                          "reason": "automatic", "books": [{k: v for k, v in book.items() if k != "cachedCoverDataUrl"} for book in library["books"]],
                          "shelves": library["shelves"], "goals": library["goals"],
                          "preferences": {"layout": "grid", "visibleColumns": ["title", "author", "status", "rating"]}}
                db.execute("INSERT INTO metadata (key, value) VALUES (?, ?)",
                           (f"localBackup:v1:{slot}", json.dumps(backup, ensure_ascii=False, separators=(",", ":"))))
                index.append({"id": f"bench-{slot}", "slot": slot, "createdAt": created, "reason": "automatic", "appVersion": "1.0.3",
                              "bookCount": len(library["books"]), "shelfCount": len(library["shelves"]), "goalCount": len(library["goals"])})
        self.backup_index = json.dumps(index, separators=(",", ":"))
        self.backup_count = backups
        self.yesterday = yesterday.date().isoformat()
        self.reset_day()
        os.sync()

    def reset_day(self):
        """Back to the four backups and yesterday's date: the backup a run took goes again."""
        with sqlite3.connect(self.db_path) as db:
            db.execute("DELETE FROM metadata WHERE key LIKE 'localBackup:v1:%' AND CAST(substr(key, 15) AS INTEGER) >= ?", (self.backup_count,))
            db.execute("INSERT OR REPLACE INTO metadata (key, value) VALUES ('localBackupIndex:v1', ?)", (self.backup_index,))
            db.execute("INSERT OR REPLACE INTO metadata (key, value) VALUES ('lastAutomaticBackupDate:v1', ?)", (self.yesterday,))

    def backup_date(self):
        try:
            with sqlite3.connect(f"file:{self.db_path}?mode=ro", uri=True, timeout=30) as db:
                row = db.execute("SELECT value FROM metadata WHERE key = 'lastAutomaticBackupDate:v1'").fetchone()
                return row[0] if row else None
        except sqlite3.Error:
            return None

    def watch_window(self, until, timeout=600, probe_script="return 1", probe_args=()):
        """Until `until()` holds (and two seconds more): the PSS every quarter second, and the longest
        wait for a trivial script, which the window answers only between its tasks (the program's main
        loop, then the page's)."""
        samples, longest_probe = [], 0.0
        deadline, done_at = time.time() + timeout, None
        while done_at is None or time.time() < done_at + 2:
            if time.time() > deadline:
                raise RuntimeError("the window did not get there in time")
            probe = time.perf_counter()
            self.driver.s("POST", "/execute/sync", {"script": probe_script, "args": list(probe_args)}, timeout=600)
            longest_probe = max(longest_probe, (time.perf_counter() - probe) * 1000)
            samples.append(self.pss_now())
            if done_at is None and until():
                done_at = time.time()
            time.sleep(0.25)
        return samples, longest_probe

    def first_start_of_day(self, count, backups):
        """Start → the daily backup written, with `backups` stored; the bare window watched as long."""
        fill_realistic_library(self.db_path, count, self.work)
        self.store_backups(count, backups)
        today = datetime.now(timezone.utc).date().isoformat()
        runs = []
        for _ in range(max(3, RUNS // 2)):
            self.reset_day()
            start = time.perf_counter()
            self.start(LEAFMARK, BOOK_PAINTED)
            self.driver.s("POST", "/execute/sync", {"script": FRAME_GAPS, "args": [count]})
            samples, probe = self.watch_window(lambda: self.backup_date() == today)
            written = (time.perf_counter() - start) * 1000
            gap = self.driver.s("POST", "/execute/sync", {"script": READ_FRAME_GAPS, "args": []})
            self.close()
            watched = written / 1000
            self.start(BARE, BARE_PAINTED)
            self.driver.s("POST", "/execute/sync", {"script": FRAME_GAPS, "args": [count]})
            began = time.time()
            bare_samples, bare_probe = self.watch_window(lambda: time.time() - began > watched)
            bare_gap = self.driver.s("POST", "/execute/sync", {"script": READ_FRAME_GAPS, "args": []})
            self.close()
            runs.append({"written": written, "frame": gap[0], "after_whole": gap[1], "probe": probe, "peak": max(samples), "settled": samples[-1],
                         "bare_frame": bare_gap[0], "bare_probe": bare_probe, "bare_peak": max(bare_samples)})
        return runs

    def end(self):
        self.driver_process.terminate()
        self.driver_process.wait(timeout=10)


def main():
    for binary in (LEAFMARK, BARE):
        if not os.access(binary, os.X_OK):
            sys.exit(f"{binary} is missing: build first")
    work = tempfile.mkdtemp(prefix="leafmark-bench-")
    display = desktop.free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bench = None
    only = set(filter(None, os.environ.get("BENCH_ONLY", "").split(",")))
    try:
        time.sleep(0.5)
        bench = Bench(work, display)
        bench.choose_no_account()
        print(f"desktop figures: medians of {RUNS} runs ({STARTUP_RUNS} for start-up) [min–max]; ratios are medians of pairs run back to back")
        if not only or "startup" in only:
            for count, goal in ((1000, 1.3), (50000, 2)):
                ours, bare = bench.start_up(count)
                ratio_line(f"start -> library painted, {count:,} books", ours, bare, " ms", goal)
        if not only or "startup" in only or "whole" in only:
            goals = {10000: 1.5, 50000: 2, 100000: 2.5}
            for count in WHOLE_BOOKS:
                ratio_line(f"start -> the whole library listed with its count, {count:,} generated books", *bench.whole_library(count), " ms", goals.get(count, "-"))
        if not only or "memory" in only:
            goals = {10000: 1.3, 50000: 1.5, 100000: 2}
            for count in MEMORY_BOOKS:
                ours, bare = bench.memory(count)
                ratio_line(f"memory (PSS of all processes, {SETTLE_SECONDS} s after the library shows), {count:,} books", ours, bare, " MiB", goals.get(count, "-"))
                ratio_line("  the highest PSS seen on the way (the daily backup runs then)", *bench.peaks, " MiB", "-")
                print(f"  (medians per process, MiB: {bench.memory_parts}; the bare window's: {bench.bare_memory_parts}; per book beyond the bare window: "
                      f"{(statistics.median(ours) - statistics.median(bare)) * 1024 / count:.1f} KiB)")
                ratio_line(f"  unshared memory (USS) of all processes, {count:,} books", *bench.uss, " MiB", "-")
        if not only or "interactions" in only:
            figures = bench.interactions(10000)
            floor = figures.pop("floor")
            print(f"interactions with 10,000 books, painted (the change on screen) and the longest freeze, medians of {len(floor[0])} [min–max]; "
                  f"floor, one trivial change of the page: {spread(floor[0], ' ms')}")
            goals = {"saveEdit": 100, "manualShelf": 100, "smartShelf": 100, "gridToTable": 150, "openStatistics": 300,
                     "backFromStatistics": 100, "backFromTools": 100, "scrollGrid": 20, "keystroke": "-", "keystrokeAfterShowMore": "the keystroke's"}
            # Scrolling has a floor of its own: a plain page as high, scrolled the same way in the same window.
            scroll_floor = figures.pop("scrollFloor")[0]
            for name, (painted, freeze) in figures.items():
                label = "median frame scrolling 1,200 shown books" if name == "scrollGrid" else "painted"
                ratios = run_ratios(painted, scroll_floor if name == "scrollGrid" else floor[0])
                if name == "scrollGrid":
                    label += f" (floor, a plain page as high: {spread(scroll_floor, ' ms')})"
                times = f"{statistics.median(ratios):.1f}×" if ratios else "-"
                print(f"  {name}: {label} {spread(painted, ' ms')} ({times} the floor), "
                      f"longest freeze {spread(freeze, ' ms')} (goal <= {goals.get(name, '-')} ms)", flush=True)
        if not only or "bulk" in only:
            ours, floor = bench.bulk_put(10000)
            ratio_line("bulkPutBooks of 10,000 books through the window", ours, floor, " ms", 3)
        if not only or "flows" in only:
            count = int(os.environ.get("BENCH_FLOW_BOOKS", "10000"))
            runs = bench.flows(count)
            floor = [run["stringify"] for run in runs]
            print(f"the many-record flows, {count:,} books with 4 backups stored ({runs[0]['importedBooks']:,} books imported):")
            for key, label, goal in (("list", "list the stored backups (every start)", "-"), ("create", "create a backup", "1 s"),
                                     ("apply", "apply a 1,500-row Goodreads import", "3 s"), ("undo", "undo that import", "-"),
                                     ("restore", "restore the newest backup", "3 s")):
                ratio_line(f"  {label}", [run[key] for run in runs], floor, " ms", goal)
                print_inside(runs, key)
        if not only or "largeflows" in only:
            runs, floor = bench.large_flows(LARGE_FLOW_BOOKS)
            print(f"the flows over a whole library of {LARGE_FLOW_BOOKS:,} books with 4 backups stored, floor: as many puts through the C API, autocommit:")
            for key, label in (("import", "apply a Goodreads import of as many rows"), ("undo", "undo that import"), ("tagAll", "add a tag to every book"),
                               ("deleteAll", "delete every book"), ("restore", "restore the backup taken before")):
                written = runs[0]["written"][key]
                ratio_line(f"  {label} ({written:,} books written)", [run[key] for run in runs], floor, " ms", 3)
                print_inside(runs, key)
        if not only or "firstday" in only:
            count = int(os.environ.get("BENCH_FIRSTDAY_BOOKS", "50000"))
            runs = bench.first_start_of_day(count, 4)
            column = lambda key: [run[key] for run in runs]
            print(f"the first start of the day, {count:,} books with 4 backups stored "
                  f"(start -> the daily backup written: {spread(column('written'), ' ms')}):")
            ratio_line("  longest gap between two frames of the page, once the whole library shows (the daily backup runs then)",
                       column("after_whole"), column("bare_frame"), " ms", "no freeze from backups")
            ratio_line("  longest gap between two frames of the page from the first card on (the whole read included)", column("frame"), column("bare_frame"), " ms", "-")
            ratio_line("  longest wait for a trivial script in the window", column("probe"), column("bare_probe"), " ms", "-")
            ratio_line("  peak PSS of all processes until then", column("peak"), column("bare_peak"), " MiB", "-")
            print(f"  (PSS 2 s after the backup is written: {spread(column('settled'), ' MiB')})", flush=True)
        if not only or "large" in only:
            took, host, web = bench.large_argument(50)
            print(f"one 50 MB argument ({took:.0f} ms): host PSS {host[0]:.0f} -> {host[1]:.0f} MiB, "
                  f"web process PSS {web[0]:.0f} -> {web[1]:.0f} MiB (3 s after the answer); host peak RSS {bench.large_peak:.0f} MiB")
    finally:
        if bench is not None:
            bench.end()
        xvfb.terminate()
        xvfb.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
