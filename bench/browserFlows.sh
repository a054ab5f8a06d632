#!/usr/bin/env bash
# The web app's many-record flows in Debian's chromium against plain IndexedDB writes of the same records
# in the same page (see bench/browserFlows.ts). BENCH_BOOKS, BENCH_RUNS, BENCH_PROFILE as there.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd web && npx rolldown ../bench/browserFlowsPage.ts --format iife --platform browser --logLevel silent --file "$out/flows.js" >/dev/null)
(cd web && npx rolldown ../bench/browserFlows.ts --format esm --platform node --external playwright-core --file "$out/browserFlows.mjs" >/dev/null)
LEAFMARK_BENCH_FLOWS="$out/flows.js" node "$out/browserFlows.mjs"
