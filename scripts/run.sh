#!/usr/bin/env bash
# Builds the client and runs it on the local store: starts plotnix-store on the port that
# deploy/local.json names (data kept in $PLOTNIX_DATA, by default
# ~/.local/share/plotnix-retro/store, verification mails in store.outbox.jsonl beside it),
# then the launcher, which opens the page in an app window.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
scripts/deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --parallel --target plotnix plotnix-store

DEPLOY="$ROOT/deploy/local.json"
DATA="${PLOTNIX_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/plotnix-retro/store}"
setting() { node -e 'process.stdout.write(String(require(process.argv[1])[process.argv[2]]))' "$DEPLOY" "$1"; }
API_ROOT="$(setting GITHUB_API_ROOT)"
mkdir -p "$(dirname "$DATA")"

# The store prints "listening on ..." once it accepts connections, and one line
# "mail to ...: code ..." for every verification mail.
PORT="${API_ROOT##*:}"
build/store/plotnix-store --repo "$DATA" --port "$PORT" \
  --token "$(setting GITHUB_TOKEN)" --owner "$(setting GITHUB_OWNER)" --name "$(setting GITHUB_REPO)" \
  --email-public-key "$(setting EMAILJS_PUBLIC_KEY)" --email-service "$(setting EMAILJS_SERVICE_ID)" \
  --email-template "$(setting EMAILJS_TEMPLATE_ID)" &
STORE_PID=$!
trap 'kill "$STORE_PID" 2>/dev/null || true' EXIT INT TERM
until (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; do
  kill -0 "$STORE_PID" 2>/dev/null || { echo "run: the local store did not start" >&2; exit 1; }
  sleep 0.1
done

node scripts/local-store-init.js "$DEPLOY"
build/launcher/plotnix
