// The page's deployment settings for a local store started by the tests or benchmarks: the
// store's identity and token, its mail identifiers, and the given field passphrase.
const { MAIL_SETTINGS } = require("./local-store");

function pageSettingsFor(store, secretKey) {
  return {
    GITHUB_TOKEN: store.token,
    GITHUB_OWNER: store.owner,
    GITHUB_REPO: store.name,
    GITHUB_API_ROOT: store.apiRoot,
    GITHUB_RAW_ROOT: `${store.apiRoot}/raw`,
    SECRET_KEY: secretKey,
    EMAILJS_PUBLIC_KEY: MAIL_SETTINGS.publicKey,
    EMAILJS_SERVICE_ID: MAIL_SETTINGS.serviceId,
    EMAILJS_TEMPLATE_ID: MAIL_SETTINGS.templateId,
    EMAILJS_ORIGIN: store.apiRoot,
  };
}

module.exports = { pageSettingsFor };
