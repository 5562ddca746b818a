// A question answered with "OK" or "Anuluj", asked in the page's own dialog: the browser's
// confirm box would hold the whole page (its timers too) while it waits, and names its buttons
// in the browser's language. One question at a time; Escape answers "Anuluj".
let pendingAnswer = null;

function confirmDialog() {
  return document.getElementById("confirmDialog");
}

function answer(value) {
  const resolve = pendingAnswer;
  pendingAnswer = null;
  if (resolve) resolve(value);
}

// Resolves true for "OK" and false for anything else. A question still open is answered
// "Anuluj" first.
export function askToConfirm(text) {
  const dialog = confirmDialog();
  answer(false);
  document.getElementById("confirmText").textContent = text;
  if (!dialog.open) dialog.showModal();
  return new Promise((resolve) => {
    pendingAnswer = resolve;
  });
}

// The answer is given at once; the dialog's own close event comes later.
function finish(value) {
  const dialog = confirmDialog();
  if (dialog && dialog.open) dialog.close();
  answer(value);
}

// Closes an open question as if "Anuluj" was pressed (the session it was asked in ended).
export function cancelConfirmation() {
  finish(false);
}

// Escape closes the dialog by itself: that is "Anuluj". A close event that arrives once the
// next question is open belongs to the one before.
function bindConfirmDialog() {
  const dialog = confirmDialog();
  if (!dialog) return;
  document.getElementById("confirmOkBtn").addEventListener("click", () => finish(true));
  document.getElementById("confirmCancelBtn").addEventListener("click", () => finish(false));
  dialog.addEventListener("close", () => {
    if (!dialog.open) answer(false);
  });
}

bindConfirmDialog();
