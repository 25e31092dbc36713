// weburl::parse() side by side with Node's `new URL` on the inputs of
// url_inputs.json: ten pairs of runs, the two in turn (each pair in the
// other order than the last), then one table of medians and ratios.
//   node bench/url_vs_node.mjs BUILD/bench/url_time
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const kPairs = 10;
const here = dirname(fileURLToPath(import.meta.url));
const inputs = join(here, 'url_inputs.json');
const urlTime = process.argv[2];
if (!urlTime) {
  console.error('usage: node url_vs_node.mjs PATH/TO/url_time');
  process.exit(64);
}

const run = (file, args) =>
  new Map(
    execFileSync(file, args, { encoding: 'utf8', maxBuffer: 1 << 20 })
      .trim()
      .split('\n')
      .map((line) => JSON.parse(line))
      .map((row) => [row.name, row]),
  );
const runWeburl = () => run(urlTime, [inputs]);
const runNode = () => run(process.execPath, [join(here, 'url_time.mjs'), inputs]);

const weburlRuns = [];
const nodeRuns = [];
for (let pair = 0; pair < kPairs; ++pair) {
  if (pair % 2 === 0) {
    weburlRuns.push(runWeburl());
    nodeRuns.push(runNode());
  } else {
    nodeRuns.push(runNode());
    weburlRuns.push(runWeburl());
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const goals = new Map(
  JSON.parse((await import('node:fs')).readFileSync(inputs, 'utf8')).map((e) => [e.name, e]),
);
const fixed = (x, digits) => x.toFixed(digits);
const time = (ns, bytes, long) => (long ? `${fixed((bytes * 1e3) / ns, 0)} MB/s` : `${fixed(ns, 0)} ns`);

console.log(`weburl::parse() against Node ${process.version} \`new URL\`, ${kPairs} interleaved pairs, ` +
  'medians; ratio = weburl time / Node time');
console.log('');
console.log('| input | weburl | Node `new URL` | ratio | ratio min / median / max | goal |');
console.log('|---|---|---|---|---|---|');
let missed = 0;
for (const [name, first] of weburlRuns[0]) {
  const ours = median(weburlRuns.map((r) => r.get(name).ns));
  const goal = goals.get(name);
  if (first.under_ns !== undefined) {
    // The access check has no Node counterpart: its ratio is to the goal.
    const met = ours < first.under_ns;
    if (!met) ++missed;
    console.log(`| ${name} | ${fixed(ours, 0)} ns | | | | under ${first.under_ns} ns ` +
      `(${fixed(ours / first.under_ns, 2)} x of it): ${met ? 'met' : 'missed'} |`);
    continue;
  }
  const theirs = median(nodeRuns.map((r) => r.get(name).ns));
  const ratios = weburlRuns.map((r, i) => r.get(name).ns / nodeRuns[i].get(name).ns);
  const long = goal?.at_least_mb_per_s !== undefined;
  let goalText = '';
  if (long) {
    const rate = (first.bytes * 1e3) / ours;
    const met = rate >= goal.at_least_mb_per_s;
    if (!met) ++missed;
    goalText = `at least ${goal.at_least_mb_per_s} MB/s: ${met ? 'met' : 'missed'}`;
  } else if (goal?.at_most_times_node !== undefined) {
    const met = ours / theirs <= goal.at_most_times_node;
    if (!met) ++missed;
    goalText = `at most ${goal.at_most_times_node} x: ${met ? 'met' : 'missed'}`;
  }
  console.log(`| ${name} | ${time(ours, first.bytes, long)} | ${time(theirs, first.bytes, long)} | ` +
    `${fixed(ours / theirs, 2)} x | ${fixed(Math.min(...ratios), 2)} / ${fixed(median(ratios), 2)} / ` +
    `${fixed(Math.max(...ratios), 2)} | ${goalText} |`);
}
console.log('');
console.log(missed === 0 ? 'every goal met' : `${missed} goal(s) missed`);
