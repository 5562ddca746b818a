#!/usr/bin/env bash
# Builds everything (native and Windows) and runs every test: C++ units, the store's
# protocol tests, the launcher under Wine and the page in headless Chromium.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
scripts/deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel
cmake --preset linux >/dev/null
cmake --build --preset linux --parallel
ctest --preset linux "$@"
