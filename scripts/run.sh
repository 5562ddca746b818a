#!/usr/bin/env bash
# Builds the client and runs it on the local store: starts plotnix-store on the port that
# deploy/local.json names (data kept in $PLOTNIX_DATA, by default
# ~/.local/share/plotnix-retro/store, with its token in store.token and verification mails in
# store.outbox.jsonl beside it), then the launcher, which opens the page in an app window. The
# launcher runs as a portable copy in build/run, with its config.json beside it: the user's own
# config folder (a community's settings) is never touched.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
scripts/deps.sh

DATA="${PLOTNIX_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/plotnix-retro/store}"
TOKEN_FILE="$DATA.token"
RUN_DIR="$ROOT/build/run"
CONFIG="$RUN_DIR/config.json"
mkdir -p "$(dirname "$DATA")" "$RUN_DIR"

# Each data folder gets its own random token on its first start, readable by its owner only;
# the committed deployment holds a placeholder that the store refuses.
if [ ! -s "$TOKEN_FILE" ]; then
  (umask 077 && od -An -N32 -tx1 /dev/urandom | tr -d ' \n' >"$TOKEN_FILE")
fi

# The client's settings: deploy/local.json with that token, readable by its owner only.
(umask 077 && node -e '
  const fs = require("fs");
  const [local, tokenFile, out] = process.argv.slice(1);
  const settings = { ...JSON.parse(fs.readFileSync(local, "utf8")),
    GITHUB_TOKEN: fs.readFileSync(tokenFile, "utf8").trim() };
  fs.writeFileSync(out, JSON.stringify(settings, null, 2) + "\n", { mode: 0o600 });
  fs.chmodSync(out, 0o600);
' "$ROOT/deploy/local.json" "$TOKEN_FILE" "$CONFIG")
rm -f "$RUN_DIR/deploy.json"  # where earlier versions of this script kept the token
cmake --preset linux >/dev/null
cmake --build --preset linux --parallel "$(nproc)" --target plotnix_client
# A fresh file even while an earlier copy still runs.
cp --remove-destination build/launcher/plotnix "$RUN_DIR/plotnix"

setting() { node -e 'process.stdout.write(String(require(process.argv[1])[process.argv[2]]))' "$CONFIG" "$1"; }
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

node scripts/local-store-init.js "$CONFIG"
"$RUN_DIR/plotnix"
