#!/usr/bin/env bash
# Prints the web app's start against a blank page in Debian's chromium (see bench/webapp.ts): the first
# painted book with 1,000 books in the browser store, when that frame's style, layout and paint were done,
# the entry chunk's size and the requests before that paint. Build first with scripts/build.sh (or
# `cd web && npm run build`); BENCH_RUNS sets the runs, WEB_DIST another build's folder to serve in place
# of web/dist (an older build, for paired figures with this same harness).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -f "${WEB_DIST:-web/dist}/index.html" ]]; then
  echo "${WEB_DIST:-web/dist}/index.html is missing: run scripts/build.sh first" >&2
  exit 1
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd web && npx rolldown ../bench/webappSeed.ts --format iife --platform browser --logLevel silent --file "$out/seed.js" >/dev/null)
(cd web && npx rolldown ../bench/webapp.ts --format esm --platform node --external playwright-core --file "$out/webapp.mjs" >/dev/null)
LEAFMARK_BENCH_SEED="$out/seed.js" node "$out/webapp.mjs"
