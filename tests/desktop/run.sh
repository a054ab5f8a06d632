#!/usr/bin/env bash
# Desktop end-to-end tests: the real program under an Xvfb of its own, driven through WebKitWebDriver.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ ! -x build/host/leafmark ]]; then
  echo "build/host/leafmark is missing: run scripts/build.sh first" >&2
  exit 1
fi
exec python3 tests/desktop/driver.py
