// How the page benchmarks print what they measured: percentiles of latencies, and a table of
// figures each beside its goal.

function percentile(sorted, share) {
  return sorted.length === 0 ? 0 : sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))];
}

// "p50 …, p95 …, max … (N)" of latencies in milliseconds, as seconds; "none" without any.
function latencyText(values) {
  if (values.length === 0) return 'none measured';
  const sorted = [...values].sort((a, b) => a - b);
  const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
  return `p50 ${seconds(percentile(sorted, 0.5))}, p95 ${seconds(percentile(sorted, 0.95))}, `
    + `max ${seconds(sorted[sorted.length - 1])} (${values.length})`;
}

// Rows of [measure, figure, goal, met] as an aligned table.
function goalTable(rows) {
  const header = ['measure', 'figure', 'goal', 'met'];
  const widths = header.map((_, column) => Math.max(...[header, ...rows].map((row) => String(row[column]).length)));
  const line = (row) => row.map((cell, column) => String(cell).padEnd(widths[column])).join('  ').trimEnd();
  return [line(header), line(widths.map((width) => '-'.repeat(width))), ...rows.map(line)].join('\n');
}

module.exports = { percentile, latencyText, goalTable };
