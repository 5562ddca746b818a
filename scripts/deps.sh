#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the project.
# Safe to run again: it only installs what is missing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEPS="$ROOT/.deps"

APT_PACKAGES=(
  cmake g++ make pkg-config git
  libgtest-dev libgit2-dev nlohmann-json3-dev libcpp-httplib-dev
  g++-mingw-w64-x86-64-posix wine64 wine
  chromium openssl dpkg-dev xz-utils
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_missing_apt_packages() {
  local missing=()
  for pkg in "${APT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  # Node.js may come from elsewhere than Debian; only a missing one is installed.
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
  [ ${#missing[@]} -eq 0 ] && return
  echo "deps: installing ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The full single-file cpp-httplib header comes from Debian's source package of the
# same version as the installed binary package (which ships only declarations).
# A private apt state with deb-src entries derived from the machine's own deb entries
# leaves the system's apt configuration untouched.
fetch_httplib_header() {
  local target="$DEPS/cpp-httplib/httplib.h"
  [ -f "$target" ] && return
  local work="$DEPS/apt-src"
  rm -rf "$work" && mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial" "$work/pkg"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed -e 's/^Types:.*/Types: deb-src/' "$f" > "$work/parts/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && { grep -E '^deb\s' "$f" | sed -e 's/^deb\s/deb-src /' > "$work/parts/$(basename "$f").list" || true; }
  done
  local opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/parts"
              -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
  as_root apt-get "${opts[@]}" update -q >/dev/null
  local version
  version="$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)"
  (cd "$work/pkg" && as_root apt-get "${opts[@]}" source -q --download-only "cpp-httplib=$version" >/dev/null 2>&1)
  (cd "$work/pkg" && dpkg-source -q -x ./*.dsc src >/dev/null 2>&1)
  mkdir -p "$(dirname "$target")"
  cp "$work/pkg/src/httplib.h" "$target"
  cp "$work/pkg/src/LICENSE" "$DEPS/cpp-httplib/LICENSE"
  rm -rf "$work"
  echo "deps: cpp-httplib $version header in $target"
}

install_node_modules() {
  local stamp="$ROOT/node_modules/.plotnix-lock"
  if [ -f "$stamp" ] && cmp -s "$stamp" "$ROOT/package-lock.json"; then return; fi
  (cd "$ROOT" && npm ci --no-audit --no-fund)
  cp "$ROOT/package-lock.json" "$stamp"
}

install_missing_apt_packages
fetch_httplib_header
install_node_modules
