// Writes the K-line duel's price series: 88 made-up daily histories (no real stock, no real
// exchange code) on the weekdays from 2024-01-02 to 2024-10-31, each a chain of stretches that
// trend, range, reverse, stay calm or swing wildly, so that every indicator of the duel's engine
// gets to speak. The same seed always writes the same bytes.
//
// The front end's build makes the module from here (vite.klineSeries.ts), so the series are never
// kept as source. To look at them:
//   node scripts/make-kline-series.mjs --out FILE
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const SEED = 20240102;
const COUNT = 88;
const FIRST_DAY = '2024-01-02';
const LAST_DAY = '2024-10-31';
const MIN_ROWS = 182;
const MAX_ROWS = 199;
// Market-wide closed weekdays: every series misses these, as a real exchange's holidays would.
const CLOSED = new Set([
  '2024-02-09',
  '2024-02-12',
  '2024-02-13',
  '2024-02-14',
  '2024-02-15',
  '2024-02-16',
  '2024-04-04',
  '2024-04-05',
  '2024-05-01',
  '2024-05-02',
  '2024-05-03',
  '2024-06-10',
  '2024-09-16',
  '2024-09-17',
  '2024-10-01',
  '2024-10-02',
  '2024-10-03',
  '2024-10-04',
  '2024-10-07',
]);
// The largest close-to-close move a stretch may draw; extremes of the day stay within ±10 %.
const MAX_MOVE = 0.095;
const MAX_RANGE = 0.1;

/** A small seeded generator (mulberry32): the same seed, the same numbers, on every machine. */
function rng(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    between: (lo, hi) => lo + (hi - lo) * next(),
    int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)),
    pick: (list) => list[Math.floor(next() * list.length)],
    normal: () => {
      const u = 1 - next();
      const v = next();
      return Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * v);
    },
  };
}

const pad = (n) => String(n).padStart(2, '0');
const dayText = (d) => `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;

/** The weekdays of the range that the market is open. */
export function openDays() {
  const days = [];
  const end = Date.parse(`${LAST_DAY}T00:00:00Z`);
  for (let t = Date.parse(`${FIRST_DAY}T00:00:00Z`); t <= end; t += 86_400_000) {
    const d = new Date(t);
    const weekday = d.getUTCDay();
    if (weekday !== 0 && weekday !== 6 && !CLOSED.has(dayText(d))) days.push(dayText(d));
  }
  return days;
}

/** The days one series trades: the open days less a few suspensions (never the first or last). */
function tradedDays(r, days) {
  const rows = r.int(MIN_ROWS, Math.min(MAX_ROWS, days.length));
  const dropped = new Set();
  while (days.length - dropped.size > rows) {
    // Suspensions come as single days or short runs.
    const start = r.int(1, days.length - 2);
    const length = r.pick([1, 1, 1, 2, 3, 5]);
    for (let i = start; i < Math.min(start + length, days.length - 1); i++) {
      if (days.length - dropped.size > rows) dropped.add(i);
    }
  }
  return days.filter((_, i) => !dropped.has(i));
}

// Stretch kinds: a daily drift, a pull back to the stretch's starting level, a volatility.
const KINDS = [
  { kind: 'up', drift: [0.004, 0.012], pull: 0, vol: [0.008, 0.02] },
  { kind: 'down', drift: [-0.012, -0.004], pull: 0, vol: [0.008, 0.02] },
  { kind: 'range', drift: [-0.001, 0.001], pull: 0.25, vol: [0.008, 0.018] },
  { kind: 'calm', drift: [-0.0015, 0.0015], pull: 0.1, vol: [0.003, 0.007] },
  { kind: 'wild', drift: [-0.004, 0.004], pull: 0.05, vol: [0.03, 0.05] },
];

const round2 = (x) => Math.round(x * 100) / 100;
const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

/** One series' rows [date, open, high, low, close, volume]. */
function series(r, days) {
  const rows = [];
  let close = round2(Math.exp(r.between(Math.log(4), Math.log(320))));
  const baseVolume = Math.exp(r.between(Math.log(2e5), Math.log(4e8)));
  let left = 0;
  let stretch = null;
  let anchor = close;
  let previousKind = '';
  for (const date of days) {
    if (left === 0) {
      // A reversal: a trend is followed by the opposite trend more often than by chance.
      const choices =
        previousKind === 'up' || previousKind === 'down'
          ? [...KINDS, KINDS[previousKind === 'up' ? 1 : 0]]
          : KINDS;
      stretch = r.pick(choices);
      // Keep prices where two decimals still draw a candle, and below the absurd.
      if (stretch.kind === 'down' && close < 3) stretch = KINDS[0];
      if (stretch.kind === 'up' && close > 900) stretch = KINDS[1];
      previousKind = stretch.kind;
      stretch = {
        ...stretch,
        d: r.between(...stretch.drift),
        v: r.between(...stretch.vol),
      };
      left = r.int(8, 40);
      anchor = close;
    }
    left -= 1;
    const pull = stretch.pull * Math.log(anchor / close);
    const move = clamp(stretch.d + pull + stretch.v * r.normal(), -MAX_MOVE, MAX_MOVE);
    const previous = close;
    const gap = clamp(stretch.v * 0.4 * r.normal(), -0.03, 0.03);
    const open = round2(clamp(previous * (1 + gap), previous * 0.92, previous * 1.08));
    close = Math.max(0.01, round2(previous * (1 + move)));
    const top = Math.max(open, close);
    const bottom = Math.min(open, close);
    const high = round2(
      Math.min(previous * (1 + MAX_RANGE), top * (1 + Math.abs(r.normal()) * stretch.v * 0.6)),
    );
    const low = round2(
      Math.max(previous * (1 - MAX_RANGE), bottom * (1 - Math.abs(r.normal()) * stretch.v * 0.6)),
    );
    const busy = 1 + Math.abs(move) / Math.max(stretch.v, 0.004) + 0.3 * r.normal();
    const volume = Math.max(1, Math.round(baseVolume * clamp(busy, 0.25, 4)));
    rows.push([
      date,
      open,
      Math.max(high, top),
      Math.max(0.01, Math.min(low, bottom)),
      close,
      volume,
    ]);
  }
  return rows;
}

/** The 88 series of the given seed. */
export function generateSeries(seed = SEED) {
  const r = rng(seed);
  const days = openDays();
  const list = [];
  for (let i = 1; i <= COUNT; i++) {
    const n = pad(i);
    list.push({
      code: `SIM${String(i).padStart(3, '0')}`,
      name: `模拟股票${n}`,
      data: series(r, tradedDays(r, days)),
    });
  }
  return list;
}

/** The built module's text (JavaScript; its type is declared in series.data.d.ts). */
export function moduleText(list) {
  const out = [
    '// Generated by scripts/make-kline-series.mjs (seeded). Simulated prices, not real market data.',
    'export const PRICE_SERIES = [',
  ];
  for (const s of list) {
    out.push(`  {`, `    code: '${s.code}',`, `    name: '${s.name}',`, `    data: [`);
    for (const row of s.data) out.push(`      ${JSON.stringify(row)},`);
    out.push(`    ],`, `  },`);
  }
  out.push('];', '');
  return out.join('\n');
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const at = process.argv.indexOf('--out');
  if (at < 0 || !process.argv[at + 1]) {
    console.error('usage: node scripts/make-kline-series.mjs --out FILE');
    process.exit(2);
  }
  writeFileSync(path.resolve(process.argv[at + 1]), moduleText(generateSeries()));
}
