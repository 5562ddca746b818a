#!/usr/bin/env bash
# Builds everything (native and Windows) and runs every test: C++ units, the store's
# protocol tests, the launcher under Wine and the page in headless Chromium.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
scripts/deps.sh
# As many compile jobs as the machine has cores; the tests run as many at once, the page tests
# (the longest) first and the others beside them.
JOBS="$(nproc)"
cmake --preset windows >/dev/null
# The program, its installer and zip, and an older version's installer for the upgrade test.
cmake --build --preset windows --parallel "$JOBS" --target all installer installer_previous_version
cmake --preset linux >/dev/null
cmake --build --preset linux --parallel "$JOBS"
ctest --preset linux -j "$JOBS" "$@"
