// One timing run of Node's `new URL` over the inputs of url_inputs.json, the
// same way bench/url_time.cpp times weburl::parse().
//   node url_time.mjs INPUTS.json   prints one JSON object a line: name, ns, bytes
import { readFileSync } from 'node:fs';

let kept = null;

// Nanoseconds per call of `f`: after 100 ms of warming up (the JIT's tiers
// come in during it), the fastest of five batches of about 10 ms, as
// url_time.cpp does it.
function nsPerCall(f) {
  const batch = (n) => {
    const start = process.hrtime.bigint();
    for (let i = 0; i < n; ++i) kept = f();
    return Number(process.hrtime.bigint() - start);
  };
  const warm = process.hrtime.bigint();
  while (process.hrtime.bigint() - warm < 100_000_000n) batch(100);
  let n = 1;
  let spent = batch(n);
  while (spent < 2e6) {
    n *= 2;
    spent = batch(n);
  }
  n = Math.max(1, Math.floor((n * 1e7) / spent));
  const perCall = [];
  for (let i = 0; i < 5; ++i) perCall.push(batch(n) / n);
  return Math.min(...perCall);
}

function expand(entry) {
  let input = entry.input;
  if (entry.repeat !== undefined) {
    while (input.length < entry.bytes) input += entry.repeat;
  }
  return input;
}

const entries = JSON.parse(readFileSync(process.argv[2], 'utf8'));
for (const entry of entries) {
  const input = expand(entry);
  const ns = nsPerCall(() => new URL(input));
  if (kept.href.length === 0) throw new Error('no href');
  console.log(JSON.stringify({ name: entry.name, ns, bytes: Buffer.byteLength(input) }));
}
