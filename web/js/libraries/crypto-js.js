// CryptoJS, loaded before the page's modules as a classic script (vendor/crypto-js.js). The
// page reaches the library's global only through this module; a library that did not load
// fails where it is used, with the browser's own error.
export function cryptoJsLibrary() {
  if (typeof globalThis.CryptoJS === "undefined") throw new ReferenceError("CryptoJS is not defined");
  return globalThis.CryptoJS;
}
