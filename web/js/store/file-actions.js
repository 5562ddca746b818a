// Actions on shared JSON files, which many people change at once. An action reads the file's
// latest version, runs its own checks and change on that version and writes it with that
// version's sha. When the write is refused because the file moved on meanwhile, the whole
// action runs again on the newer version, its checks included, after a short random pause.
// A refusal by the service's limit is waited out and the action tried again; such waits never
// count against the tries.
import { isLimitRefusal, untilLimitPauseEnds } from "./rate-limits.js";
import { errorText, setText } from "../shell/shell.js";

const FILE_ACTION_TRIES = 5;
const FILE_ACTION_PAUSE_MS = 20;
const FILE_ACTION_JITTER_MS = 80;
const FILE_ACTION_RETRY_TEXT = " Spróbuj ponownie.";

function isVersionConflict(error) {
  return Boolean(error) && error.versionConflict === true;
}

// Grows with each try and is random, so that pages that collided do not collide again.
function fileActionPause(tryNumber) {
  const ms = FILE_ACTION_PAUSE_MS + Math.random() * FILE_ACTION_JITTER_MS * 2 ** (tryNumber - 1);
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Runs `tryOnce()` (read the latest version, check, change, write) until it settles. Only a
// version conflict is tried again; after the last try its text gets "Spróbuj ponownie.". A
// limit refusal shows its text on the status line `statusId` (when given) and waits for the
// pause to end. Any other failure is thrown as it is.
export async function runFileAction(tryOnce, statusId) {
  for (let tryNumber = 1; ; ) {
    try {
      return await tryOnce();
    } catch (error) {
      if (isLimitRefusal(error)) {
        if (statusId) setText(statusId, errorText(error));
        await untilLimitPauseEnds();
        continue;
      }
      if (!isVersionConflict(error)) throw error;
      if (tryNumber >= FILE_ACTION_TRIES) throw new Error(errorText(error) + FILE_ACTION_RETRY_TEXT);
      await fileActionPause(tryNumber);
      tryNumber++;
    }
  }
}
