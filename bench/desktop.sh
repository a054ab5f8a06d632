#!/usr/bin/env bash
# Prints the desktop program's figures against their floors (see bench/desktop.py): start-up to the
# library's first paint with 1,000 and 50,000 books, to the whole library listed with 10,000, 50,000 and
# 100,000 generated books, and memory with 10,000, 50,000 and 100,000 against
# a bare WebKitGTK window drawing as the program does, daily interactions with 10,000 books against one
# trivial change of the page, bulkPutBooks of 10,000 books through the window against SQLite autocommit,
# the many-record flows, the flows over a whole library of 50,000 books against as many puts through the C API,
# the first start of the day with 50,000 books and 4 backups stored (BENCH_FIRSTDAY_BOOKS) against the bare
# window, and the memory after one 50 MB argument. BENCH_ONLY=startup,whole,memory,interactions,bulk,flows,
# largeflows,firstday,large picks some (whole: only the whole library of start-up); BENCH_RUNS sets the runs
# (BENCH_STARTUP_RUNS those of start-up, BENCH_LARGE_FLOW_RUNS those of the whole-library flows, 3),
# BENCH_MEMORY_BOOKS the memory sizes, BENCH_WHOLE_BOOKS those of the whole library, BENCH_FLOW_BOOKS the flows
# library (10,000), BENCH_LARGE_FLOW_BOOKS the whole-library flows' (50,000).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build/host}"
if [[ ! -x "$build_dir/leafmark" ]]; then
  echo "$build_dir/leafmark is missing: run scripts/build.sh first" >&2
  exit 1
fi
cmake --build "$build_dir" --target leafmark_bare_window_bench >/dev/null
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd web && npx rolldown ../bench/desktopPage.ts --format iife --platform browser --file "$out/page.js" >/dev/null)
(cd web && npx rolldown ../bench/interactions.ts --format iife --platform browser --file "$out/interactions.js" >/dev/null)
(cd web && npx rolldown ../bench/realisticLibraryFile.ts --format esm --platform node --file "$out/library.mjs" >/dev/null)
LEAFMARK_BENCH_PAGE="$out/page.js" LEAFMARK_BENCH_INTERACTIONS="$out/interactions.js" LEAFMARK_BENCH_LIBRARY="$out/library.mjs" \
  BUILD_DIR="$build_dir" python3 bench/desktop.py
