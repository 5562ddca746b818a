// The menu button that asks for the permission to notify, and says what the browser allows:
// "🔔 Powiadomienia włączone" once allowed, "🔕 Powiadomienia zablokowane" with a line on how
// to allow them once blocked, and its first text while the person has not been asked. The
// browser's settings may change meanwhile (in another window), so the state is read again when
// the browser reports a change and whenever the window comes back to the front.
import { notificationsSupported } from "./notifications.js";

const BUTTON_TEXT_BY_PERMISSION = {
  default: "🔔 Zezwól na powiadomienia",
  granted: "🔔 Powiadomienia włączone",
  denied: "🔕 Powiadomienia zablokowane",
};

function currentPermission() {
  return notificationsSupported() ? Notification.permission : "default";
}

export function showNotificationPermission() {
  const button = document.getElementById("notifyPermissionBtn");
  const hint = document.getElementById("notifyBlockedHint");
  const permission = currentPermission();
  const text = BUTTON_TEXT_BY_PERMISSION[permission] || BUTTON_TEXT_BY_PERMISSION.default;
  if (button && button.textContent !== text) button.textContent = text;
  if (hint) hint.hidden = permission !== "denied";
}

export async function requestNotificationPermission() {
  if (!notificationsSupported()) {
    alert("Twoja przeglądarka nie obsługuje powiadomień.");
    return;
  }
  if (Notification.permission === "granted") {
    alert("Powiadomienia są już włączone.");
    return;
  }
  let answer;
  try {
    answer = await Notification.requestPermission();
  } catch (error) {
    console.error(error);
    answer = "denied";
  }
  showNotificationPermission();
  alert(answer === "granted" ? "Powiadomienia włączone." : "Powiadomienia zostały zablokowane.");
}

// A browser without the permissions interface still gets the state on every return to the window.
async function watchNotificationPermission() {
  window.addEventListener("focus", showNotificationPermission);
  if (!notificationsSupported() || !navigator.permissions) return;
  try {
    const status = await navigator.permissions.query({ name: "notifications" });
    status.addEventListener("change", showNotificationPermission);
  } catch (error) {
    console.warn("Notification permission changes are not reported here.", error);
  }
}

showNotificationPermission();
watchNotificationPermission();
