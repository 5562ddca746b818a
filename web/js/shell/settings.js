// Deployment settings: read once, at start, from the JSON settings block of index.html, which
// the launcher writes at its start from the config.json it checked (never a script file, which
// another site could include and read). The page still refuses a block that lacks what it needs,
// for a page served some other way.

// Settings without which the page cannot reach its data. EMAILJS_ORIGIN may be empty: the
// mail library then uses its own default address.
const REQUIRED_SETTING_NAMES = [
  "GITHUB_TOKEN", "GITHUB_OWNER", "GITHUB_REPO", "GITHUB_API_ROOT", "GITHUB_RAW_ROOT", "SECRET_KEY",
  "EMAILJS_PUBLIC_KEY", "EMAILJS_SERVICE_ID", "EMAILJS_TEMPLATE_ID",
];
const SETTINGS_ALERT_PREFIX = "Błąd konfiguracji: ";

// { values, problem }: the parsed block, and what makes it unusable (null when nothing does).
function readDeploymentSettings() {
  const block = document.getElementById("settings");
  if (!block) return { values: {}, problem: "strona nie ma bloku ustawień." };
  let parsed;
  try {
    parsed = JSON.parse(block.textContent);
  } catch (error) {
    parsed = null;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) {
    return { values: {}, problem: "blok ustawień strony jest nieczytelny." };
  }
  const unusable = REQUIRED_SETTING_NAMES.filter((name) => typeof parsed[name] !== "string" || parsed[name] === "");
  if (unusable.length > 0) {
    return { values: parsed, problem: "puste lub błędne ustawienia: " + unusable.join(", ") + "." };
  }
  return { values: parsed, problem: null };
}

const DEPLOYMENT_SETTINGS_READ = readDeploymentSettings();
const DEPLOYMENT_SETTINGS = DEPLOYMENT_SETTINGS_READ.values;
// The one text shown when the settings are unusable; null when they are usable. While it is
// set the page sends no request at all (the contents client refuses with this text).
export const DEPLOYMENT_SETTINGS_ERROR = DEPLOYMENT_SETTINGS_READ.problem === null
  ? null
  : SETTINGS_ALERT_PREFIX + DEPLOYMENT_SETTINGS_READ.problem;

// A missing or non-text setting reads as the empty text.
function deploymentSetting(name) {
  const value = DEPLOYMENT_SETTINGS[name];
  return typeof value === "string" ? value : "";
}

export const GITHUB_TOKEN = deploymentSetting("GITHUB_TOKEN");
export const GITHUB_OWNER = deploymentSetting("GITHUB_OWNER");
export const GITHUB_REPO = deploymentSetting("GITHUB_REPO");
export const GITHUB_API_ROOT = deploymentSetting("GITHUB_API_ROOT");
export const GITHUB_RAW_ROOT = deploymentSetting("GITHUB_RAW_ROOT");
export const SECRET_KEY = deploymentSetting("SECRET_KEY");
export const EMAILJS_PUBLIC_KEY = deploymentSetting("EMAILJS_PUBLIC_KEY");
export const EMAILJS_SERVICE_ID = deploymentSetting("EMAILJS_SERVICE_ID");
export const EMAILJS_TEMPLATE_ID = deploymentSetting("EMAILJS_TEMPLATE_ID");
export const EMAILJS_ORIGIN = deploymentSetting("EMAILJS_ORIGIN");
