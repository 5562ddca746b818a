// The mail service's browser library, loaded before the page's modules as a classic script
// (vendor/email.min.js). The page reaches the library's global only through this module; a
// library that did not load fails where it is used, with the browser's own error.
export function emailjsLibrary() {
  if (typeof globalThis.emailjs === "undefined") throw new ReferenceError("emailjs is not defined");
  return globalThis.emailjs;
}
