// The hosted limits of a local store as the community benchmark sees them: the store options
// that scale the hour (its budgets in proportion, so that the pace the limits allow is the
// hosted one while a run of minutes meets the window's end), samples of `/__test/limits` while
// a run goes on, and what the run spent of each budget against its limit.
const os = require('node:os');

const HOSTED = { requestsPerHour: 5000, writesPerHour: 500, pointsPerMinute: 900, writesPerMinute: 80, concurrent: 100 };
const HOUR_SECONDS = 3600;
const SAMPLE_MS = 2000;

// The hourly budgets for an hour of `hourSeconds`, rounded down (never laxer than the hosted).
function scaledHour(hourSeconds) {
  const scale = hourSeconds / HOUR_SECONDS;
  return { requests: Math.floor(HOSTED.requestsPerHour * scale), writes: Math.floor(HOSTED.writesPerHour * scale) };
}

function scaledLimitArgs(hourSeconds) {
  const hour = scaledHour(hourSeconds);
  return ['--hosted-limits', '--limit-hour-seconds', String(hourSeconds),
    '--limit-requests-per-hour', String(hour.requests), '--limit-writes-per-hour', String(hour.writes)];
}

function scaledLimitsText(hourSeconds) {
  const hour = scaledHour(hourSeconds);
  return `store: --hosted-limits with the hour scaled to ${hourSeconds} s: ${hour.requests} requests and ${hour.writes} writes a window `
    + `(${HOSTED.requestsPerHour} and ${HOSTED.writesPerHour} an hour in proportion, so the pace the limits allow is the hosted one `
    + `and a run of minutes meets the window's end); the minute as hosted: ${HOSTED.pointsPerMinute} points, `
    + `${HOSTED.writesPerMinute} writes; ${HOSTED.concurrent} at once`;
}

// Samples the store's limits every 2 s from start() to stop(), with the machine's load.
class LimitsSampler {
  constructor(store) {
    this.store = store;
    this.samples = [];
    this.timer = null;
  }

  async sample() {
    this.samples.push({ at: Date.now(), load: os.loadavg()[0], limits: await this.store.hook('GET', 'limits') });
  }

  async start() {
    await this.sample();
    this.timer = setInterval(() => this.sample().catch((error) => console.error('limits sample:', error.message)), SAMPLE_MS);
  }

  async stop() {
    clearInterval(this.timer);
    await this.sample();
  }
}

// The counted (non-304) requests of the run over the hourly windows it met: within a window
// what its count grew by, a new window (another reset) counted from 0. With the highest count
// seen in one window.
function hourlyRequests(samples) {
  let counted = 0;
  let most = 0;
  let window = null;
  for (const { limits } of samples) {
    const { reset, used } = limits.hour;
    if (window === null) window = { reset, from: used, used };
    if (reset !== window.reset) {
      counted += window.used - window.from;
      window = { reset, from: 0, used };
    }
    window.used = used;
    most = Math.max(most, used);
  }
  return { counted: counted + (window ? window.used - window.from : 0), most };
}

const mean = (values) => values.reduce((sum, value) => sum + value, 0) / Math.max(1, values.length);
const max = (values) => values.reduce((top, value) => Math.max(top, value), 0);

// What the run spent of each budget, from its samples; the points and writes a minute from the
// samples a minute or more into the run (each tells the sliding minute before it).
function budgetUse(samples, hourSeconds) {
  const first = samples[0];
  const last = samples[samples.length - 1];
  const runSeconds = (last.at - first.at) / 1000;
  const settled = samples.filter((sample) => sample.at - first.at >= 60_000);
  const minuteSamples = settled.length > 0 ? settled : [last];
  const points = minuteSamples.map((sample) => sample.limits.points.used);
  const writesMinute = minuteSamples.map((sample) => sample.limits.writes.minute.used);
  const requests = hourlyRequests(samples);
  return {
    runSeconds,
    hour: last.limits.hour,
    requests: { ...requests, perWindow: (requests.counted * hourSeconds) / runSeconds, perHour: (requests.counted * HOUR_SECONDS) / runSeconds },
    points: { mean: mean(points), max: max(points), limit: last.limits.points.limit },
    writesMinute: { mean: mean(writesMinute), max: max(writesMinute), limit: last.limits.writes.minute.limit },
    writesHour: { max: max(samples.map((sample) => sample.limits.writes.hour.used)), limit: last.limits.writes.hour.limit },
    concurrent: last.limits.concurrent,
    refusals: last.limits.refusals,
    preflights: last.limits.preflights,
    load: { min: Math.min(...samples.map((s) => s.load)), max: max(samples.map((s) => s.load)) },
  };
}

function budgetLines(use, hourSeconds) {
  const perHour = (count) => Math.round((count * HOUR_SECONDS) / hourSeconds);
  const { requests, points, writesMinute, writesHour, concurrent } = use;
  return [
    `requests an hour (a 304 free): ${requests.counted} counted in the run's ${(use.runSeconds / 60).toFixed(1)} min, `
      + `${Math.round(requests.perWindow)} projected to a window of ${hourSeconds} s against ${use.hour.limit} `
      + `(${Math.round(requests.perHour)} an hour against ${HOSTED.requestsPerHour}); most in one window ${requests.most}`,
    `points a minute: mean ${Math.round(points.mean)}, most ${points.max} against ${points.limit}`,
    `writes a minute: mean ${writesMinute.mean.toFixed(1)}, most ${writesMinute.max} against ${writesMinute.limit}`,
    `writes an hour: most ${writesHour.max} in a sliding window of ${hourSeconds} s against ${writesHour.limit} `
      + `(${perHour(writesHour.max)} an hour against ${HOSTED.writesPerHour})`,
    `at once: most ${concurrent.peak} against ${concurrent.limit}`,
  ];
}

// The hourly window's count at each whole minute of the run ("|" where a new window began; a
// count of 0 is no window open yet).
function hourlyTimeline(samples) {
  const first = samples[0];
  const points = [];
  let reset = first.limits.hour.used > 0 ? first.limits.hour.reset : null;
  let k = 0;
  for (let minute = 1; ; minute++) {
    const at = first.at + minute * 60_000;
    let renewed = false;
    for (; k < samples.length && (k === 0 || samples[k - 1].at < at); k++) {
      const { used, reset: sampleReset } = samples[k].limits.hour;
      if (used > 0 && sampleReset !== reset) {
        renewed = renewed || reset !== null;
        reset = sampleReset;
      }
    }
    if (samples[k - 1].at < at) break;
    points.push(`${renewed ? '| ' : ''}${samples[k - 1].limits.hour.used}`);
  }
  return points.join(', ');
}

// The requests of a store's log that count against the hourly budget (neither a 304 nor a
// preflight nor a refusal), by method, file kind and answer; with the refusals apart.
function countedByKind(requests) {
  const kinds = {};
  const kindOf = (path) => {
    const rest = path.replace(/^\/repos\/[^/]+\/[^/]+\//, '');
    if (rest === 'contents/' || rest === 'contents') return 'listing';
    if (rest.startsWith('git/blobs/')) return 'blob';
    const file = rest.replace(/^contents\//, '');
    if (/^Chating\d*\.json$/.test(file)) return 'shard';
    if (file.includes('/')) return file.split('/')[0] + '/' + (file.endsWith('.json') ? file.split('/').pop() : '…');
    return file;
  };
  for (const request of requests) {
    if (!request.path.startsWith('/repos/') || request.method === 'OPTIONS' || request.notModified) continue;
    const name = request.limited ? `refused ${request.method}` : `${request.method} ${kindOf(request.path)} ${request.status}`;
    kinds[name] = (kinds[name] || 0) + 1;
  }
  return Object.entries(kinds).sort((a, b) => b[1] - a[1]).map(([name, n]) => `${name} ×${n}`).join(', ');
}

function refusalsText(refusals) {
  const names = { hour: 'hourly', points: 'points', concurrent: 'at once', writesMinute: 'writes a minute', writesHour: 'writes an hour' };
  const total = Object.values(refusals).reduce((sum, n) => sum + n, 0);
  return `${total} (${Object.entries(names).map(([key, name]) => `${name} ${refusals[key]}`).join(', ')})`;
}

module.exports = { HOSTED, scaledLimitArgs, scaledLimitsText, LimitsSampler, budgetUse, budgetLines, hourlyTimeline, countedByKind, refusalsText };
