#!/usr/bin/env bash
# Bundles one of the page's benchmarks (bench/NAME.ts) and runs it on Node: bash bench/page.sh search
set -euo pipefail
cd "$(dirname "$0")/.."
name="${1:?usage: bash bench/page.sh NAME (bench/NAME.ts)}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd web && npx rolldown "../bench/$name.ts" --format esm --platform node --file "$out/$name.mjs" >/dev/null)
node --expose-gc "$out/$name.mjs"
