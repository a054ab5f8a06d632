#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test layer: host (clang-tidy, clang-format, ctest, libFuzzer), page (vitest,
# under four time zones for the date-dependent test files), browser end to end (chromium) and desktop end to end (the host under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh

echo "== host lint (clang-tidy)"
# The tests under host/tests stay out: gtest's macros expand to code the checks flag by the dozen.
run-clang-tidy -p build/host -quiet -j "$(nproc)" "host/(src|tools|fuzz)/.*"

echo "== host format (clang-format)"
find host bench \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror

echo "== host tests (ctest)"
ctest --test-dir build/host --output-on-failure --parallel "$(nproc)" --timeout 300

echo "== fuzzing (libFuzzer, a minute per parser)"
bash tests/fuzz/run.sh

echo "== page tests (vitest)"
(cd web && npx tsc --noEmit -p . && npm run --silent lint && npm run --silent format:check)
echo "-- TZ=UTC"
(cd web && TZ=UTC npx vitest run)
# The other zones run the test files that reach a module reading the local time or hold dates themselves
# (derived from the files each time, so a new test is included without a list to keep).
mapfile -t zone_dependent < <(cd web && node scripts/zoneDependentTests.mjs)
# The generated sync scenarios compare UTC stamps only: a few dozen per zone are enough there.
for zone in America/New_York Pacific/Auckland Europe/Berlin; do
  echo "-- TZ=$zone (${#zone_dependent[@]} test files)"
  (cd web && TZ=$zone LEAFMARK_SYNC_SCENARIOS=30 npx vitest run "${zone_dependent[@]}")
done

if [[ -f web/e2e/run.mjs ]]; then
  echo "== browser end-to-end tests (chromium)"
  (cd web && node e2e/run.mjs)
fi

if [[ -f tests/desktop/run.sh ]]; then
  echo "== desktop end-to-end tests (Xvfb)"
  bash tests/desktop/run.sh
fi
echo "== all tests passed"
