// Keeps the account document current while someone is signed in: it is read again every few
// seconds (a conditional read, so an unchanged document costs a 304); when another version
// came in, the overview draws itself again from it. Friendships, groups, blocks and bans made
// on other pages so show here within seconds.
import { loadData } from "./account-document.js";
import { currentUserId, onSessionBegin, onSessionEnd } from "./session.js";
import { errorText } from "../shell/shell.js";

const ACCOUNT_WATCH_INTERVAL_MS = 4000;
let accountWatchTimer = null;

export function startAccountWatch() {
  stopAccountWatch();
  accountWatchTimer = setInterval(revalidateAccountDoc, ACCOUNT_WATCH_INTERVAL_MS);
}

export function stopAccountWatch() {
  if (accountWatchTimer) clearInterval(accountWatchTimer);
  accountWatchTimer = null;
}

// A failed read is only logged: the next one comes in a few seconds.
async function revalidateAccountDoc() {
  if (!currentUserId()) return;
  try {
    await loadData();
  } catch (error) {
    console.warn("Account document not revalidated:", errorText(error));
  }
}

onSessionBegin(startAccountWatch);
onSessionEnd(stopAccountWatch);
