// The GIF upload row's file chooser: the browser's own control (its texts are in the browser's
// language) stays hidden behind the button "Wybierz plik…", with the chosen file's name beside it.

const NO_GIF_FILE_TEXT = "(nie wybrano pliku)";

export function chooseGifFile() {
  const input = document.getElementById("gifFileInput");
  if (input) input.click();
}

// Shows the name of the file the hidden input holds; called after each change of the input.
export function showChosenGifFileName() {
  const input = document.getElementById("gifFileInput");
  const label = document.getElementById("gifFileName");
  if (!input || !label) return;
  const file = input.files && input.files.length > 0 ? input.files[0] : null;
  label.textContent = file ? file.name : NO_GIF_FILE_TEXT;
  label.title = file ? file.name : "";
}
