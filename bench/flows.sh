#!/usr/bin/env bash
# The many-record flows on both stores (bench/flows.ts); SQLite through the host's bridge harness.
set -euo pipefail
cd "$(dirname "$0")/.."
export LEAFMARK_BRIDGE_HARNESS="${LEAFMARK_BRIDGE_HARNESS:-$PWD/build/host/leafmark_bridge_harness}"
bash bench/page.sh flows
