#!/usr/bin/env bash
# Launcher benchmark: prints figures beside Python's http.server, and beside a reference
# server when one is given, all serving the same site in the same run. Never asserts
# anything. Installs wrk from Debian when it is missing.
#
#   bench/launcher/run.sh [REFERENCE_SERVER]
#
# REFERENCE_SERVER (or PLOTNIX_REFERENCE_SERVER): an executable that serves the assembled
# site on a free 127.0.0.1 port and prints its http://127.0.0.1:PORT/ address on standard
# error. Uses build/launcher/plotnix, serving the page with deploy/local.json's settings, and
# build-windows/launcher/plotnix.exe (built first when missing); PLOTNIX_BUILD_DIR and
# PLOTNIX_WINDOWS_EXE point elsewhere.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${PLOTNIX_BUILD_DIR:-$ROOT/build}"
WINDOWS_EXE="${PLOTNIX_WINDOWS_EXE:-$ROOT/build-windows/launcher/plotnix.exe}"
REFERENCE="${1:-${PLOTNIX_REFERENCE_SERVER:-}}"

if [ -n "$REFERENCE" ] && [ ! -x "$REFERENCE" ]; then
  echo "run.sh: no executable reference server at $REFERENCE" >&2
  exit 2
fi
if ! command -v wrk >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -q --no-install-recommends wrk >/dev/null
  else sudo apt-get install -y -q --no-install-recommends wrk >/dev/null; fi
fi
if [ ! -x "$BUILD/launcher/plotnix" ]; then
  (cd "$ROOT" && cmake --preset linux >/dev/null && cmake --build --preset linux --target plotnix)
fi
if [ ! -f "$WINDOWS_EXE" ] && [ -z "${PLOTNIX_WINDOWS_EXE:-}" ]; then
  (cd "$ROOT" && cmake --preset windows >/dev/null && cmake --build --preset windows --target plotnix)
fi

exec /usr/bin/env python3 "$ROOT/bench/launcher/measure.py" \
  --launcher "$BUILD/launcher/plotnix" --site "$BUILD/site" --settings "$ROOT/deploy/local.json" \
  --windows-exe "$WINDOWS_EXE" \
  ${REFERENCE:+--reference "$REFERENCE"}
