#!/usr/bin/env bash
# Installs what is missing, builds Leafmark and starts it: the desktop program when a display is
# available, otherwise the same page served as the web app on a loopback address.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x build/host/leafmark ]]; then
  exec build/host/leafmark
fi
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display is available: serving Leafmark as a web app instead."
fi
cd web && exec npx vite preview --host 127.0.0.1 --port "${LEAFMARK_PORT:-4173}" --strictPort
