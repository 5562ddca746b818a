'use strict';
// Requests as a hostile client sends them, byte for byte on a socket: a body that keeps
// coming until the store answers, and the store's peak memory.
const fs = require('node:fs');
const net = require('node:net');

const MB = 1024 * 1024;
const PIECE = Buffer.alloc(64 * 1024, 'a');

/** A request head with the store's own Host and Connection: close, then `headers`. */
function headOf(store, method, requestPath, headers = {}) {
  const lines = [`${method} ${requestPath} HTTP/1.1`, `Host: 127.0.0.1:${store.port}`, 'Connection: close'];
  for (const [name, value] of Object.entries(headers)) lines.push(`${name}: ${value}`);
  return `${lines.join('\r\n')}\r\n\r\n`;
}

/**
 * Writes `head`, `body` and then `fillerBytes` bytes of filler (all framed as chunks when
 * `chunked`), without ending a chunked body, and waits until the store closes the connection
 * or `timeoutMs` pass. Resolves with the answer's status (null for none) and text.
 *
 * A declared body is never sent whole: a store that read the body before answering would
 * wait for the rest and not answer at all. Little enough is sent that the store can take
 * it all in while it closes, so its answer is never lost to a reset connection.
 */
function sendAndWait(store, head, { body, fillerBytes = 0, chunked = false, timeoutMs = 15000 } = {}) {
  return new Promise((resolve) => {
    const socket = net.connect(store.port, '127.0.0.1');
    const received = [];
    socket.setTimeout(timeoutMs, () => socket.destroy());
    socket.on('data', (data) => received.push(data));
    socket.on('error', () => {});
    socket.on('close', () => {
      const text = Buffer.concat(received).toString('latin1');
      const status = /^HTTP\/1\.1 (\d{3})/.exec(text);
      resolve({ status: status ? Number(status[1]) : null, text });
    });
    const frame = (bytes) => (chunked
      ? Buffer.concat([Buffer.from(`${bytes.length.toString(16)}\r\n`), bytes, Buffer.from('\r\n')])
      : bytes);
    socket.write(head);
    if (body) socket.write(frame(Buffer.from(body)));
    for (let sent = 0; sent < fillerBytes; sent += PIECE.length) {
      socket.write(frame(PIECE.subarray(0, Math.min(PIECE.length, fillerBytes - sent))));
    }
  });
}

function statusField(pid, name) {
  const match = new RegExp(`${name}:\\s+(\\d+) kB`).exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return Number(match[1]) * 1024;
}

/** The peak resident memory of a process so far, in bytes. */
function peakMemory(pid) {
  return statusField(pid, 'VmHWM');
}

/**
 * The most anonymous memory (heap and stacks, not mapped files) a process held while `work`
 * ran, sampled every few milliseconds, in bytes.
 */
async function peakAnonymousMemoryDuring(pid, work) {
  let peak = statusField(pid, 'RssAnon');
  const sampler = setInterval(() => { peak = Math.max(peak, statusField(pid, 'RssAnon')); }, 2);
  try {
    await work();
  } finally {
    clearInterval(sampler);
  }
  return Math.max(peak, statusField(pid, 'RssAnon'));
}

module.exports = { MB, headOf, sendAndWait, peakMemory, peakAnonymousMemoryDuring };
