// One press, one action: while the action a press started runs, its buttons are disabled, and
// a call that comes through anyway (Enter in a field, a second click already on its way) does
// nothing. "Wysyłanie…" is what a status line says meanwhile.

export const SENDING_TEXT = "Wysyłanie…";

function setButtonsDisabled(ids, disabled) {
  for (const id of ids) {
    const button = document.getElementById(id);
    if (button) button.disabled = disabled;
  }
}

// The handler `action(...args)` for the buttons `buttonIds` (one id or a list), run at most once
// at a time: a call while it runs resolves undefined at once.
export function onePress(buttonIds, action) {
  const ids = Array.isArray(buttonIds) ? buttonIds : [buttonIds];
  let running = false;
  return async (...args) => {
    if (running) return undefined;
    running = true;
    setButtonsDisabled(ids, true);
    try {
      return await action(...args);
    } finally {
      running = false;
      setButtonsDisabled(ids, false);
    }
  };
}
