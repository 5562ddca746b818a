#!/bin/bash
# local helper to run page tests (not committed)
cd /work/wt-budget
export PLOTNIX_STORE_BIN=$PWD/build/store/plotnix-store PLOTNIX_SITE_DIR=$PWD/build/site PLOTNIX_CMAKE=cmake PLOTNIX_E2E_LAUNCHER=$PWD/build/tests/page/plotnix_e2e PLOTNIX_E2E_DEPLOY_FILE=$PWD/build/tests/page/e2e-deploy.json PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
npx --no-install playwright test --config tests/page/playwright.config.js --workers=6 "$@"
