// Keeps the account document current while someone is signed in: the repository watch has it
// read again whenever the root listing names another version (a conditional read), and the
// overview then draws itself again. Friendships, groups, blocks and bans made on other pages so
// show here within seconds. The people online (status "online") divide the community's budget,
// so their number sets the watch's pace.
import { accountSha, heldAccountDoc, loadData, onAccountDocChange } from "./account-document.js";
import { onSessionBegin, onSessionEnd } from "./session.js";
import { GITHUB_FILE_PATH } from "../store/store-client.js";
import { setPeopleOnline, startRepositoryWatch, stopRepositoryWatch, watchFiles } from "../store/repository-watch.js";
import { isPlainObject } from "../store/stored-values.js";

// The records whose stored status is "online", at least the signed-in user.
export function peopleOnline() {
  const doc = heldAccountDoc();
  let count = 0;
  if (doc) {
    for (const key of Object.keys(doc)) {
      const record = doc[key];
      if (isPlainObject(record) && record.status === "online") count += 1;
    }
  }
  return Math.max(1, count);
}

watchFiles("account", {
  paths: () => [GITHUB_FILE_PATH],
  heldSha: () => (heldAccountDoc() ? accountSha : undefined),
  changed: () => loadData(),
});

onAccountDocChange(() => setPeopleOnline(peopleOnline()));
onSessionBegin(startRepositoryWatch);
onSessionEnd(stopRepositoryWatch);
