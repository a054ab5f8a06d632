#!/usr/bin/env bash
# Bundles the statistics benchmark and runs it on Node: bash bench/stats.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd web && npx rolldown ../bench/stats.ts --format esm --platform node --file "$out/stats.mjs" >/dev/null)
node --expose-gc "$out/stats.mjs"
