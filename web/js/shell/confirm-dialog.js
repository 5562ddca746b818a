// A question answered with "OK" or "Anuluj", asked in the page's own dialog: the browser's
// confirm box would hold the whole page (its timers too) while it waits, and names its buttons
// in the browser's language. One question at a time; Escape answers "Anuluj".
const OK_VALUE = "ok";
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
  dialog.returnValue = "";
  if (!dialog.open) dialog.showModal();
  return new Promise((resolve) => {
    pendingAnswer = resolve;
  });
}

// Closes an open question as if "Anuluj" was pressed (the session it was asked in ended).
export function cancelConfirmation() {
  const dialog = confirmDialog();
  if (dialog && dialog.open) dialog.close();
  answer(false);
}

function bindConfirmDialog() {
  const dialog = confirmDialog();
  if (!dialog) return;
  document.getElementById("confirmOkBtn").addEventListener("click", () => dialog.close(OK_VALUE));
  document.getElementById("confirmCancelBtn").addEventListener("click", () => dialog.close());
  dialog.addEventListener("close", () => answer(dialog.returnValue === OK_VALUE));
}

bindConfirmDialog();
