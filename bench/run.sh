#!/usr/bin/env bash
# Runs every benchmark and prints its figures (none of them is a test: nothing here passes or fails
# on speed). Build first with scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd web && npx vitest bench --run bench/)
for script in bench/*.sh; do
  [[ "$script" == bench/run.sh ]] && continue
  echo "== $script"
  bash "$script"
done
