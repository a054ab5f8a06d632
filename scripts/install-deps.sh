#!/usr/bin/env bash
# Installs everything Leafmark needs to build, run and test on Debian 12: the host's libraries,
# the browsers and display server for the end-to-end tests, and the page's npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config ninja-build
  clang-tidy clang-format clang libclang-rt-14-dev
  libsqlite3-dev libpng-dev libbrotli-dev brotli libcurl4-openssl-dev libsodium-dev nlohmann-json3-dev libsimdjson-dev libzip-dev libssl-dev
  libwebkit2gtk-4.1-dev libgtest-dev libgmock-dev
  chromium chromium-driver xvfb xauth x11-utils x11-apps netpbm webkit2gtk-driver minisign openssl sqlite3 python3
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# nodejs/npm may come from elsewhere on the machine; only ask Debian for them when absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi

# npm ci only when the lock file's content differs from the one last installed (timestamps change with
# every checkout, content does not).
lock_hash=$(sha256sum web/package-lock.json | cut -d' ' -f1)
if [[ "$(cat web/node_modules/.leafmark-lock-hash 2>/dev/null)" != "$lock_hash" ]]; then
  (cd web && npm ci --no-audit --no-fund </dev/null)
  echo "$lock_hash" > web/node_modules/.leafmark-lock-hash
fi
