#!/usr/bin/env bash
# Bundles the library search benchmark and runs it on Node: bash bench/search.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd web && npx rolldown ../bench/search.ts --format esm --platform node --file "$out/search.mjs" >/dev/null)
node --expose-gc "$out/search.mjs"
