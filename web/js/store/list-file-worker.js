// The list-file worker (a module worker): reads, decodes and encodes the chat shards and the
// account document, and signs, verifies and decrypts messages, off the page's thread (see
// list-files.js, list-file-operations.js, account-file-operations.js and
// message-crypto-operations.js). Each message { id, op, args } is answered with { id, result },
// or { id, error } carrying the error's message.
import "./account-file-operations.js";
import "./message-crypto-operations.js";
import { LIST_FILE_OPERATIONS, errorMessage } from "./list-file-operations.js";

self.addEventListener("message", async (event) => {
  const { id, op, args } = event.data;
  try {
    self.postMessage({ id: id, result: await LIST_FILE_OPERATIONS[op](args) });
  } catch (error) {
    self.postMessage({ id: id, error: errorMessage(error) });
  }
});
