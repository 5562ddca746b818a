// Deployment settings: read once, at start, from the JSON settings block that the build
// writes into index.html (never a script file, which another site could include and read).
function readDeploymentSettings() {
  const block = document.getElementById("settings");
  try {
    const parsed = JSON.parse(block ? block.textContent : "{}");
    return parsed !== null && typeof parsed === "object" ? parsed : {};
  } catch (error) {
    console.error("Settings block is not valid JSON", error);
    return {};
  }
}

const DEPLOYMENT_SETTINGS = readDeploymentSettings();

// A missing or non-text setting reads as the empty text, so later requests fail visibly
// instead of the whole script stopping here.
function deploymentSetting(name) {
  const value = DEPLOYMENT_SETTINGS[name];
  return typeof value === "string" ? value : "";
}

const GITHUB_TOKEN = deploymentSetting("GITHUB_TOKEN");
const GITHUB_OWNER = deploymentSetting("GITHUB_OWNER");
const GITHUB_REPO = deploymentSetting("GITHUB_REPO");
const GITHUB_API_ROOT = deploymentSetting("GITHUB_API_ROOT");
const GITHUB_RAW_ROOT = deploymentSetting("GITHUB_RAW_ROOT");
const SECRET_KEY = deploymentSetting("SECRET_KEY");
const EMAILJS_PUBLIC_KEY = deploymentSetting("EMAILJS_PUBLIC_KEY");
const EMAILJS_SERVICE_ID = deploymentSetting("EMAILJS_SERVICE_ID");
const EMAILJS_TEMPLATE_ID = deploymentSetting("EMAILJS_TEMPLATE_ID");
const EMAILJS_ORIGIN = deploymentSetting("EMAILJS_ORIGIN");
