#!/usr/bin/env node
'use strict';
// Many people at once, in headless Chromium against one local store, in one of two modes. Both
// print figures and assert nothing.
//
// Random actions (lib/community-random-actions.js): N people add friends, make groups and add
// members, send into direct and group conversations and add GIFs, interleaved at random for T
// seconds, then stay idle a while:
//
//   node bench/page/community.bench.js [--people N] [--seconds T] [--settle-seconds N] [--idle-seconds N]
//
// Within the hosted limits (lib/community-within-limits.js): a community of N people, A of
// them chatting at the busiest pace the hourly write budget allows and the others idle on a
// spread of views, for M minutes against a store that enforces the hosted limits with the hour
// scaled to the run (--hour-seconds, default the run's length):
//
//   node bench/page/community.bench.js --hosted-limits [--people 30] [--active 5] [--minutes 10]
//     [--messages-per-minute 7.5] [--friend-add-minutes 5] [--gif-add-minutes 10] [--hour-seconds S]
//     [--settle-seconds 20]
//
// Needs a build (the site in build/site or PLOTNIX_SITE_DIR; the store in
// build/store/plotnix-store or PLOTNIX_STORE_BIN) and Debian's /usr/bin/chromium.
const { flag } = require('./lib/bench-run');

if (flag('hosted-limits')) require('./lib/community-within-limits').runWithinLimits();
else require('./lib/community-random-actions').runRandomActions();
