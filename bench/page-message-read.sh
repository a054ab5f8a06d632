#!/usr/bin/env bash
# Prints the cost of the host's reading of one large page message against the JSON library's own parse and a
# plain copy (see bench/page_message_read.cpp). Builds the benchmark into build/host; not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build/host}"
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  echo "$build_dir is not configured: run scripts/build.sh first" >&2
  exit 1
fi
cmake --build "$build_dir" --target leafmark_page_message_bench --parallel "$(nproc)" >/dev/null
"$build_dir/leafmark_page_message_bench"
