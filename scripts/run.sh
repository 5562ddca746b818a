#!/usr/bin/env bash
# Builds the client and runs it on the local store: starts plotnix-store on the port that
# deploy/local.json names (data kept in $PLOTNIX_DATA, by default
# ~/.local/share/plotnix-retro/store, with its token in store.token and verification mails in
# store.outbox.jsonl beside it), then the launcher, which opens the page in an app window.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
scripts/deps.sh

DATA="${PLOTNIX_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/plotnix-retro/store}"
TOKEN_FILE="$DATA.token"
DEPLOY="$ROOT/build/run/deploy.json"
mkdir -p "$(dirname "$DATA")" "$(dirname "$DEPLOY")"

# Each data folder gets its own random token on its first start, readable by its owner only;
# the committed deployment holds a placeholder that the store refuses.
if [ ! -s "$TOKEN_FILE" ]; then
  (umask 077 && od -An -N32 -tx1 /dev/urandom | tr -d ' \n' >"$TOKEN_FILE")
fi

# The client is built with deploy/local.json and that token (the file is rewritten only when
# it changes, so an unchanged client is not rebuilt).
(umask 077 && node -e '
  const fs = require("fs");
  const [local, tokenFile, out] = process.argv.slice(1);
  const settings = { ...JSON.parse(fs.readFileSync(local, "utf8")),
    GITHUB_TOKEN: fs.readFileSync(tokenFile, "utf8").trim() };
  const text = JSON.stringify(settings, null, 2) + "\n";
  if (!fs.existsSync(out) || fs.readFileSync(out, "utf8") !== text) fs.writeFileSync(out, text);
' "$ROOT/deploy/local.json" "$TOKEN_FILE" "$DEPLOY")
cmake --preset linux -DPLOTNIX_DEPLOY_FILE="$DEPLOY" >/dev/null
cmake --build --preset linux --parallel "$(nproc)" --target plotnix_client

setting() { node -e 'process.stdout.write(String(require(process.argv[1])[process.argv[2]]))' "$DEPLOY" "$1"; }
API_ROOT="$(setting GITHUB_API_ROOT)"

# The store prints "listening on ..." once it accepts connections, and one line
# "mail to ...: code ..." for every verification mail.
PORT="${API_ROOT##*:}"
build/store/plotnix-store --repo "$DATA" --port "$PORT" --token-file "$TOKEN_FILE" \
  --owner "$(setting GITHUB_OWNER)" --name "$(setting GITHUB_REPO)" \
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
