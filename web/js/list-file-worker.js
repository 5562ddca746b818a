"use strict";
// The list-file worker: decodes and encodes the chat shards off the page's thread (see
// list-files.js and list-file-decoding.js). Each message { id, op, args } is answered with
// { id, result }, or { id, error } carrying the error's message.
importScripts("contents-format.js", "list-file-decoding.js");

self.addEventListener("message", (event) => {
  const { id, op, args } = event.data;
  try {
    self.postMessage({ id: id, result: LIST_FILE_OPERATIONS[op](args) });
  } catch (error) {
    self.postMessage({ id: id, error: error && error.message !== undefined ? error.message : String(error) });
  }
});
