#!/usr/bin/env bash
# Prints the cost of a database write through the host's command bridge against SQLite's C API directly, and
# the host's reading of one large page message against the JSON library's own parse and a plain copy (see
# bench/page_message_read.cpp). Builds the benchmarks into build/host (configuring it when needed); not part of
# the tests.
# BENCH_WORKERS=N sets the number of worker threads of the bridge (8 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build/host}"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  cmake -S host -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" --target leafmark_bridge_bench leafmark_page_message_bench --parallel "$(nproc)" >/dev/null
"$build_dir/leafmark_bridge_bench"
"$build_dir/leafmark_page_message_bench"
