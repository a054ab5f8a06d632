#!/usr/bin/env bash
# Builds the page into web/dist, then the host (which embeds web/dist) into build/host.
set -euo pipefail
cd "$(dirname "$0")/.."

(cd web && npm run --silent build)

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f build/host/CMakeCache.txt ]]; then
  cmake -S host -B build/host "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build/host --parallel "$(nproc)"
