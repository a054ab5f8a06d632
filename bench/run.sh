#!/usr/bin/env bash
# Prints every performance figure, each beside its floor measured in the same run, as medians with their
# spread and the ratio (none of them is a test: nothing here passes or fails on speed).
# Build first with scripts/build.sh. The machine is shared: compare ratios, not absolute times.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== one SQL execute through the bridge (host core, no web view) against SQLite's C API; reading a large page message against the JSON library and a plain copy"
bash bench/bridge-dispatch.sh

echo "== the desktop program under Xvfb: start-up, memory, bulkPutBooks, the many-record flows, the first start of the day, a 50 MB argument"
bash bench/desktop.sh

# Search and statistics over generated libraries against one plain pass over the same fields, the web
# app's start in chromium against a blank page, the Goodreads parse and plan against tokenising the file,
# the many-record flows on both stores and in chromium: the page's benchmark commands, one per line.
page_figures=(
  "bash bench/page.sh search"
  "bash bench/page.sh stats"
  "bash bench/webapp.sh"
  "bash bench/page.sh importPlan"
  "bash bench/flows.sh"
  "bash bench/browserFlows.sh"
)
for command in "${page_figures[@]}"; do
  echo "== $command"
  $command
done

echo "== the page's stores, imports and duplicate detection (vitest bench)"
(cd web && npx vitest bench --run bench/)
