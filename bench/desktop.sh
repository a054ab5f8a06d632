#!/usr/bin/env bash
# Prints the desktop program's figures: start-up to the library's first paint against a bare WebKitGTK
# window (median of 10), the "plugin:sql|select" round trip (median and p99 of 10,000), and memory (PSS).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build/host}"
if [[ ! -x "$build_dir/leafmark" ]]; then
  echo "build/host/leafmark is missing: run scripts/build.sh first" >&2
  exit 1
fi
cmake --build "$build_dir" --target leafmark_bare_window_bench >/dev/null
exec python3 bench/desktop.py
