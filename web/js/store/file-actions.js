// Actions on shared JSON files, which many people change at once. An action reads the file's
// latest version, runs its own checks and change on that version and writes it with that
// version's sha. When the write is refused because the file moved on meanwhile, the whole
// action runs again on the newer version, its checks included, after a short random pause.
import { errorText } from "../shell/shell.js";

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
// version conflict is tried again; after the last try its text gets "Spróbuj ponownie.".
// Any other failure is thrown as it is.
export async function runFileAction(tryOnce) {
  for (let tryNumber = 1; ; tryNumber++) {
    try {
      return await tryOnce();
    } catch (error) {
      if (!isVersionConflict(error)) throw error;
      if (tryNumber >= FILE_ACTION_TRIES) throw new Error(errorText(error) + FILE_ACTION_RETRY_TEXT);
      await fileActionPause(tryNumber);
    }
  }
}
