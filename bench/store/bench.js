#!/usr/bin/env node
'use strict';
// Throughput and latency of the local store on its hottest paths: clients polling one file
// (full answers and 304 answers) and sequential writes, and the 304 path again on a store
// with --hosted-limits (budgets too large to refuse), so the limiter's cost shows beside it,
// then the limiter's own cost per request from build/bench/store/plotnix_limiter_bench when
// it is built. Prints a table; asserts nothing.
//
//   node bench/store/bench.js [--bin PATH] [--seconds N] [--size BYTES]
//
// The store binary comes from --bin, else PLOTNIX_STORE_BIN, else build/store/plotnix-store.
const os = require('node:os');
const path = require('node:path');
const fs = require('node:fs');
const { execFileSync } = require('node:child_process');
const { startStore } = require('../../tests/store/lib/store-process');
const { authHeaders, createFile, writeFile } = require('../../tests/store/lib/client');

const CLIENT_COUNTS = [1, 10, 50];
// The limits on, with budgets no benchmark reaches: every request pays for the counting only.
const UNREACHABLE_LIMITS = ['--hosted-limits', '--limit-requests-per-hour', '1000000000000',
  '--limit-points-per-minute', '1000000000000', '--limit-concurrent', '1000000'];

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? process.argv[index + 1] : fallback;
}

function chooseBinary() {
  const bin = option('bin', process.env.PLOTNIX_STORE_BIN
    || path.resolve(__dirname, '../../build/store/plotnix-store'));
  if (!fs.existsSync(bin)) {
    throw new Error(`no store binary at ${bin}: build plotnix-store, then pass --bin or PLOTNIX_STORE_BIN`);
  }
  process.env.PLOTNIX_STORE_BIN = bin;
  return bin;
}

/** A chat shard of about the given size: a JSON array of message records. */
function chatShard(size) {
  const messages = [];
  let length = 2;
  for (let i = 0; length < size; i++) {
    const message = { id: `m${i}`, from: 'PLX-123456', to: 'PLX-654321', text: `Wiadomość numer ${i} – cześć!`, time: Date.now() };
    length += JSON.stringify(message).length + 4;
    messages.push(message);
  }
  return JSON.stringify(messages, null, 2);
}

function percentile(sorted, fraction) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
}

/**
 * The store process's CPU time so far in microseconds (Linux), or NaN. Under a loaded machine
 * it shows what a request costs the store better than requests per second do.
 */
function cpuMicros(store) {
  try {
    const fields = fs.readFileSync(`/proc/${store.child.pid}/stat`, 'utf8').split(') ')[1].split(' ');
    const ticks = Number(fields[11]) + Number(fields[12]); // utime and stime
    return (ticks * 1e6) / 100; // USER_HZ is 100 on Linux
  } catch {
    return NaN;
  }
}

/** Runs `clients` loops of `request` on `store` for `seconds`; returns requests/s, latencies and store CPU. */
async function load(store, clients, seconds, request) {
  const cpuBefore = cpuMicros(store);
  const latencies = [];
  const statuses = new Map();
  const deadline = performance.now() + seconds * 1000;
  const started = performance.now();
  const client = async () => {
    while (performance.now() < deadline) {
      const begin = performance.now();
      const status = await request();
      latencies.push(performance.now() - begin);
      statuses.set(status, (statuses.get(status) || 0) + 1);
    }
  };
  await Promise.all(Array.from({ length: clients }, client));
  const elapsed = (performance.now() - started) / 1000;
  latencies.sort((a, b) => a - b);
  return {
    perSecond: latencies.length / elapsed,
    cpuPerRequest: (cpuMicros(store) - cpuBefore) / latencies.length,
    p50: percentile(latencies, 0.5),
    p99: percentile(latencies, 0.99),
    statuses: [...statuses].map(([s, n]) => `${s}×${n}`).join(' '),
  };
}

function row(label, clients, result) {
  return {
    case: label,
    clients,
    'req/s': Math.round(result.perSecond),
    'p50 ms': result.p50.toFixed(2),
    'p99 ms': result.p99.toFixed(2),
    'store CPU µs/req': Number.isNaN(result.cpuPerRequest) ? '' : Math.round(result.cpuPerRequest),
    statuses: result.statuses,
  };
}

/** Seeds the shard and returns the requests the cases send to `store`. */
async function prepare(store, shard) {
  const filePath = 'Chating.json';
  let sha = await createFile(store, filePath, shard, 'bench seed');
  const url = store.contentsUrl(filePath);
  const headers = authHeaders(store);
  const first = await fetch(url, { headers });
  const etag = first.headers.get('etag');
  await first.arrayBuffer();
  const conditionalHeaders = { ...headers, 'If-None-Match': etag };
  const read = (requestHeaders) => async () => {
    const response = await fetch(url, { headers: requestHeaders });
    await response.arrayBuffer();
    return response.status;
  };
  let writes = 0;
  const write = async () => {
    writes += 1; // each write changes the file, as a new chat message does
    const answer = await writeFile(store, filePath, `${shard}\n${writes}`, { sha, message: 'bench write' });
    if (answer.status === 200) sha = answer.json.content.sha;
    return answer.status;
  };
  return { filePath, fullRead: read(headers), notModifiedRead: read(conditionalHeaders), write };
}

async function main() {
  const bin = chooseBinary();
  const seconds = Number(option('seconds', '3'));
  const size = Number(option('size', String(64 * 1024)));
  const shard = chatShard(size);
  const store = await startStore();
  const limited = await startStore({ extraArgs: UNREACHABLE_LIMITS });
  try {
    const plain = await prepare(store, shard);
    const counted = await prepare(limited, shard);

    const rows = [];
    for (const clients of CLIENT_COUNTS) rows.push(row('read 200', clients, await load(store, clients, seconds, plain.fullRead)));
    // Interleaved, so the machine's drift touches both alike.
    for (const clients of CLIENT_COUNTS) {
      rows.push(row('read 304', clients, await load(store, clients, seconds, plain.notModifiedRead)));
      rows.push(row('read 304, --hosted-limits', clients, await load(limited, clients, seconds, counted.notModifiedRead)));
    }
    rows.push(row('write (sequential, last sha)', 1, await load(store, 1, seconds, plain.write)));

    console.log(`plotnix-store benchmark: ${bin}`);
    console.log(`cores: ${os.availableParallelism()} (${os.cpus()[0]?.model || 'unknown'}); `
      + `clients run in this process on the same machine`);
    console.log(`file: ${plain.filePath}, ${Buffer.byteLength(shard)} bytes; ${seconds} s per case; keep-alive connections; `
      + `load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
    console.table(rows);
    // The limiter alone, in the store's own code, where the noise of a loaded machine is small.
    const limiterBench = path.resolve(__dirname, '../../build/bench/store/plotnix_limiter_bench');
    if (fs.existsSync(limiterBench)) process.stdout.write(execFileSync(limiterBench, { encoding: 'utf8' }));
  } finally {
    await Promise.all([store.stop(), limited.stop()]);
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
