// Reports of messages and GIFs, stored in the account document for the administration, and the
// automatic ban of a user whom three different people have reported. Each save is an action on
// the latest stored version; a report is announced only once a save holding it has succeeded,
// and memory holds only what is stored, so a failed report may simply be sent again. Since three
// reports ban their author, the link and the button ask first (askToReportMessage,
// askToReportGif); "Anuluj" stores nothing.
import { ACCOUNT_ACTION_SILENT, ACCOUNT_DOC_DAMAGED_MESSAGE, getUserById, heldAccountDoc, isBanned, loadData, runAccountChange } from "../accounts/account-document.js";
import { currentUserId, onSessionEnd } from "../accounts/session.js";
import { chatTargetId, chatTargetType } from "./chat-target.js";
import { messageReportEvidence } from "./message-trust.js";
import { askToConfirm, cancelConfirmation } from "../shell/confirm-dialog.js";
import { errorText } from "../shell/shell.js";
import { isPlainObject, storedText } from "../store/stored-values.js";
import { emptyAccountMeta } from "../store/account-file-operations.js";

const AUTO_BAN_REPORTERS = 3;
export const REPORT_QUESTION = "Zgłosić to administracji? Trzech różnych zgłaszających blokuje autora.";
const MESSAGE_REPORTED_BEFORE = "Już zgłosiłeś tę wiadomość.";
const GIF_REPORTED_BEFORE = "Już zgłosiłeś ten GIF.";

function saveErrorAlert(error) {
  alert("Nie udało się zapisać zgłoszenia: " + errorText(error));
}

// The account document's report list of that name, created where it is missing; null when
// `_meta` or the list holds something else, which a save would lose.
function reportList(name) {
  if (!heldAccountDoc()._meta) heldAccountDoc()._meta = emptyAccountMeta();
  if (!isPlainObject(heldAccountDoc()._meta)) return null;
  if (!heldAccountDoc()._meta[name]) heldAccountDoc()._meta[name] = [];
  return Array.isArray(heldAccountDoc()._meta[name]) ? heldAccountDoc()._meta[name] : null;
}

// The report list to add to; throws the damaged-file error when the stored one is of another
// kind, which a save would lose.
function writableReportList(name) {
  const list = reportList(name);
  if (!list) throw new Error(ACCOUNT_DOC_DAMAGED_MESSAGE);
  return list;
}

// The stored report list of that name, read only; empty where there is none.
function storedReports(name) {
  const meta = heldAccountDoc() && heldAccountDoc()._meta;
  return isPlainObject(meta) && Array.isArray(meta[name]) ? meta[name] : [];
}

// Runs a report's account action; the error when it failed, else its refusal or null.
async function runReportChange(message, change) {
  try {
    return { failure: null, refusal: await runAccountChange(message, change) };
  } catch (error) {
    console.error(error);
    return { failure: error, refusal: null };
  }
}

function hasReportBy(list, key, value) {
  return list.some((report) => isPlainObject(report) && report[key] === value && report.by === currentUserId());
}

export async function reportGif(gifId) {
  if (!currentUserId()) return;
  const record = { gifId: gifId, by: currentUserId(), time: new Date().toISOString() };
  const { failure, refusal } = await runReportChange("Plotnix – report GIF", (doc, attempt) => {
    const list = writableReportList("gifReports");
    // After a lost answer, a report of this GIF by this user is this report's own write.
    if (hasReportBy(list, "gifId", gifId)) return attempt.answerLost ? null : GIF_REPORTED_BEFORE;
    list.push(record);
    return null;
  });
  if (failure) return saveErrorAlert(failure);
  if (refusal) return alert(refusal);
  alert("GIF zgłoszony do administracji.");
}

function distinctReporters(list, authorId) {
  const reporters = new Set();
  for (const report of list) {
    if (isPlainObject(report) && report.from === authorId && storedText(report.by) !== null) reporters.add(report.by);
  }
  return reporters.size;
}

// The author's record when this report bans it: enough different reporters, and a record that
// is not banned yet.
function authorToBan(list, authorId) {
  if (distinctReporters(list, authorId) < AUTO_BAN_REPORTERS) return null;
  const author = getUserById(authorId);
  return author && !isBanned(author) ? author : null;
}

const AUTO_BAN_TEXT = "Użytkownik został automatycznie zbanowany (3 zgłoszenia od różnych osób).";

// Adds the report to the latest version unless it is there already; true when the author is
// then due for the automatic ban, which `ban` decides whether to store as well.
function addMessageReport(record, ban) {
  const list = writableReportList("msgReports");
  if (!hasReportBy(list, "mid", record.mid)) list.push(record);
  const author = authorToBan(list, record.from);
  if (author && ban) author.banned = true;
  return author !== null;
}

// Both saves are actions on the latest version. When the report makes the author due for the
// ban, the ban's save (holding the report too) comes first; the report's save follows, and
// bans as well when the first did not store the ban. Each is announced once a save holding it
// succeeded. `message`, the reported record, gives the report the proof that its author wrote
// it (see messageReportEvidence); `fromId` is null for a message that is not provably theirs.
export async function reportMessage(mid, fromId, text, message) {
  if (!currentUserId()) return;
  const record = {
    mid: mid,
    from: fromId === undefined ? null : fromId, // a group message may lack its author
    by: currentUserId(),
    text: text === undefined || text === null ? "" : text,
    convType: chatTargetType(),
    convId: chatTargetId(),
    time: new Date().toISOString(),
  };
  try {
    Object.assign(record, await messageReportEvidence(message));
    await loadData();
  } catch (error) {
    console.error(error);
    return saveErrorAlert(error);
  }
  if (hasReportBy(storedReports("msgReports"), "mid", mid)) return alert(MESSAGE_REPORTED_BEFORE);

  let banAnnounced = false;
  const ban = await runReportChange("Plotnix – autoban", () => (addMessageReport(record, true) ? null : ACCOUNT_ACTION_SILENT));
  if (!ban.failure && ban.refusal === null) {
    alert(AUTO_BAN_TEXT);
    banAnnounced = true;
  }
  let bannedNow = false;
  const report = await runReportChange("Plotnix – report message", () => {
    bannedNow = !banAnnounced && addMessageReport(record, !banAnnounced);
    return null;
  });
  if (report.failure && !banAnnounced) return saveErrorAlert(report.failure);
  if (bannedNow && !report.failure) alert(AUTO_BAN_TEXT);
  alert("Wiadomość zgłoszona do administracji.");
}

// True once the person has said "OK" to the report question (a session's end answers
// "Anuluj"). A report the held document already shows as theirs is told at once, unasked.
async function reportConfirmed(listName, key, value, alreadyText) {
  if (!currentUserId()) return false;
  if (hasReportBy(storedReports(listName), key, value)) {
    alert(alreadyText);
    return false;
  }
  return askToConfirm(REPORT_QUESTION);
}

// "Zgłoś wiadomość": the question, then reportMessage with what the link was drawn with.
export async function askToReportMessage(mid, fromId, text, message) {
  if (await reportConfirmed("msgReports", "mid", mid, MESSAGE_REPORTED_BEFORE)) await reportMessage(mid, fromId, text, message);
}

// "Zgłoś GIF": the question, then reportGif.
export async function askToReportGif(gifId) {
  if (await reportConfirmed("gifReports", "gifId", gifId, GIF_REPORTED_BEFORE)) await reportGif(gifId);
}

onSessionEnd(cancelConfirmation);
