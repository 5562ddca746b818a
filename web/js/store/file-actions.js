// Actions on shared JSON files, which many people change at once. An action reads the file's
// latest version, runs its own checks and change on that version and writes it with that
// version's sha. When the write is refused because the file moved on meanwhile, the whole
// action runs again on the newer version, its checks included, after a short random pause.
// A write whose answer is lost (no connection, no answer in time, an answer that cannot be
// read) may have been stored: the action runs again under the same rules, and its next try
// looks on the latest version for what it wrote (a record by its ID, a change that is there
// already) before it writes anything. A refusal by the service's limit is waited out and the
// action tried again; such waits never count against the tries.
import { isLimitRefusal, untilLimitPauseEnds } from "./rate-limits.js";
import { errorText, setText } from "../shell/shell.js";

const FILE_ACTION_TRIES = 5;
const FILE_ACTION_PAUSE_MS = 20;
const FILE_ACTION_JITTER_MS = 80;
const FILE_ACTION_RETRY_TEXT = " Spróbuj ponownie.";

function isVersionConflict(error) {
  return Boolean(error) && error.versionConflict === true;
}

function isLostAnswer(error) {
  return Boolean(error) && error.answerLost === true;
}

// Grows with each try and is random, so that pages that collided do not collide again.
function fileActionPause(tryNumber) {
  const ms = FILE_ACTION_PAUSE_MS + Math.random() * FILE_ACTION_JITTER_MS * 2 ** (tryNumber - 1);
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Tells a wait for the service's limit: on the status line of that id, or to that function.
function tellLimitWait(status, error) {
  if (typeof status === "function") status(errorText(error));
  else if (status) setText(status, errorText(error));
}

// The error an action ends with. `outcomeUnknown` marks one that ended after a lost answer that
// no try could settle: what it wrote may have been stored, and a caller that tries the same
// again later must look for it first.
function endingError(error, attempt, text) {
  const ending = text === undefined ? error : new Error(text);
  if (attempt.answerLost) ending.outcomeUnknown = true;
  return ending;
}

// Runs `tryOnce(attempt)` (read the latest version, look, check, change, write) until it
// settles. `attempt` is { number, answerLost }: the try's number, and whether an earlier try's
// write lost its answer (then what it wrote may be on the latest version already). Version
// conflicts and lost answers are tried again; after the last try the text gets "Spróbuj
// ponownie.". A limit refusal is told on `status` (a status line's id, or a function taking the
// text), when given, and waited out. Any other failure is thrown as it is.
export async function runFileAction(tryOnce, status) {
  const attempt = { number: 1, answerLost: false };
  for (;;) {
    try {
      return await tryOnce(attempt);
    } catch (error) {
      if (isLimitRefusal(error)) {
        tellLimitWait(status, error);
        await untilLimitPauseEnds();
        continue;
      }
      if (isLostAnswer(error)) attempt.answerLost = true;
      else if (!isVersionConflict(error)) throw endingError(error, attempt);
      if (attempt.number >= FILE_ACTION_TRIES) throw endingError(error, attempt, errorText(error) + FILE_ACTION_RETRY_TEXT);
      await fileActionPause(attempt.number);
      attempt.number++;
    }
  }
}
