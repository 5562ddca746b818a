"use strict";
// Reports of messages and GIFs, stored in the account document for the administration, and the
// automatic ban of a user whom three different people have reported. A report is announced only
// once a save holding it has succeeded; when none has, it is taken back, so it may be sent again.

const AUTO_BAN_REPORTERS = 3;

function saveErrorAlert(error) {
  alert("Nie udało się zapisać zgłoszenia: " + errorText(error));
}

// The account document's report list of that name, created where it is missing; null when
// `_meta` or the list holds something else, which a save would lose.
function reportList(name) {
  if (!accountDoc._meta) accountDoc._meta = emptyAccountMeta();
  if (!isPlainObject(accountDoc._meta)) return null;
  if (!accountDoc._meta[name]) accountDoc._meta[name] = [];
  return Array.isArray(accountDoc._meta[name]) ? accountDoc._meta[name] : null;
}

// The report list, or null once the refusal has been told.
function writableReportList(name) {
  const list = reportList(name);
  if (!list) saveErrorAlert(new Error(ACCOUNT_DOC_DAMAGED_MESSAGE));
  return list;
}

function takeBackReport(list, record) {
  const index = list.indexOf(record);
  if (index >= 0) list.splice(index, 1);
}

// Saves the account document; the error when the save failed, null when it succeeded.
async function saveReport(message) {
  try {
    await saveData(message);
    return null;
  } catch (error) {
    console.error(error);
    return error;
  }
}

async function reportGif(gifId) {
  if (!accountDoc) return;
  const list = writableReportList("gifReports");
  if (!list) return;
  if (list.some((report) => isPlainObject(report) && report.gifId === gifId && report.by === currentId)) {
    alert("Już zgłosiłeś ten GIF.");
    return;
  }
  const record = { gifId: gifId, by: currentId, time: new Date().toISOString() };
  list.push(record);
  const failure = await saveReport("Plotnix – report GIF");
  if (failure) {
    takeBackReport(list, record);
    saveErrorAlert(failure);
    return;
  }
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

// The ban's save comes first and the report's save after it, each with the document as it is
// then. The ban is announced once a save holding it succeeded, the report likewise.
async function reportMessage(mid, fromId, text) {
  if (!accountDoc) return;
  const list = writableReportList("msgReports");
  if (!list) return;
  if (list.some((report) => isPlainObject(report) && report.mid === mid && report.by === currentId)) {
    alert("Już zgłosiłeś tę wiadomość.");
    return;
  }
  const record = {
    mid: mid,
    from: fromId,
    by: currentId,
    text: text === undefined || text === null ? "" : text,
    convType: currentChatTargetType,
    convId: currentChatTargetId,
    time: new Date().toISOString(),
  };
  list.push(record);
  const author = authorToBan(list, fromId);
  let banAnnounced = false;
  if (author) {
    author.banned = true;
    if (!(await saveReport("Plotnix – autoban"))) {
      alert("Użytkownik został automatycznie zbanowany (3 zgłoszenia od różnych osób).");
      banAnnounced = true;
    }
  }
  const failure = await saveReport("Plotnix – report message");
  if (failure && !banAnnounced) {
    takeBackReport(list, record);
    if (author) author.banned = false;
    saveErrorAlert(failure);
    return;
  }
  if (author && !banAnnounced) alert("Użytkownik został automatycznie zbanowany (3 zgłoszenia od różnych osób).");
  alert("Wiadomość zgłoszona do administracji.");
}
