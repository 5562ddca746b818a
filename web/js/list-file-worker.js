"use strict";
// The list-file worker: reads, decodes and encodes the chat shards and the account document
// off the page's thread (see account-file-operations.js,
// list-files.js and list-file-operations.js). Each message { id, op, args } is answered with
// { id, result }, or { id, error } carrying the error's message.
importScripts("contents-format.js", "list-file-operations.js", "account-file-operations.js");

self.addEventListener("message", async (event) => {
  const { id, op, args } = event.data;
  try {
    self.postMessage({ id: id, result: await LIST_FILE_OPERATIONS[op](args) });
  } catch (error) {
    self.postMessage({ id: id, error: errorMessage(error) });
  }
});
