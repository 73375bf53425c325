// The K-line chart's update per round in Debian's chromium: one more candle is passed in, the
// chart renders, and the time runs until the next painted frame. Against the same 48 candles
// drawn as one SVG text set with innerHTML in the same page (goal ≤ 2×), and with 10,000
// visible candles passed in against 60 (goal ≤ 1.2×: the input's length never shows).
// The time to the painted frame waits for the display's next frame; the drawing's own share (the
// synchronous render or innerHTML) is printed beside it. Each figure is the median of the 60 rounds of a game, repeated RUNS times (median of medians).
// Run: bench/run-kline-chart.sh
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const frontend = path.join(here, '..', 'frontend');
const { chromium } = createRequire(path.join(frontend, 'package.json'))('playwright-core');
const RUNS = Number(process.env.RUNS ?? 5);

const bundle = execFileSync(
  path.join(frontend, 'node_modules', '.bin', 'esbuild'),
  [
    path.join(here, 'kline_chart_entry.tsx'),
    '--bundle',
    '--format=iife',
    '--global-name=bench',
    '--minify',
    '--jsx=automatic',
    '--define:process.env.NODE_ENV="production"',
    '--loader:.css=empty',
  ],
  {
    cwd: frontend,
    encoding: 'utf8',
    maxBuffer: 64 * 1024 * 1024,
    // The entry lives beside this script; its packages are the front end's.
    env: { ...process.env, NODE_PATH: path.join(frontend, 'node_modules') },
  },
);

const browser = await chromium.launch({
  executablePath: process.env.VELMARO_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-background-networking'],
});
try {
  const page = await browser.newPage({
    viewport: { width: 1000, height: 700 },
  });
  await page.setContent(
    '<!doctype html><title>bench</title><div id="chart" style="width:720px"></div><div id="plain" style="width:720px"></div>',
  );
  await page.addScriptTag({ content: bundle });
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const game = (kind, before) =>
    page.evaluate(
      async ({ kind, before }) => {
        const { candles, drawChart, drawPlain } = window.bench;
        const all = candles(before + 60);
        const draw = kind === 'plain' ? drawPlain : drawChart;
        // Until the frame after the change has been painted.
        const painted = () =>
          new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        draw(all.slice(0, before));
        await painted();
        const frames = [];
        const work = [];
        for (let round = 1; round <= 60; round++) {
          const list = all.slice(0, before + round);
          const start = performance.now();
          draw(list);
          work.push(performance.now() - start);
          await painted();
          frames.push(performance.now() - start);
        }
        const mid = (xs) => xs.sort((a, b) => a - b)[30];
        return { frame: mid(frames), work: mid(work) };
      },
      { kind, before },
    );
  // One unmeasured game of each kind first, so that compiling the code counts for neither.
  await game('chart', 30);
  await game('plain', 30);
  const figures = {};
  for (const [name, kind, before] of [
    ['chart, 30 → 90 visible', 'chart', 30],
    ['innerHTML, 30 → 90 visible', 'plain', 30],
    ['chart, 10,000 visible', 'chart', 10_000],
  ]) {
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await game(kind, before));
    figures[name] = median(runs.map((r) => r.frame));
    const work = median(runs.map((r) => r.work));
    console.log(
      `${name.padEnd(28)} ${figures[name].toFixed(2)} ms to the painted frame (${work.toFixed(2)} ms of it drawing)`,
    );
  }
  const ratio = figures['chart, 30 → 90 visible'] / figures['innerHTML, 30 → 90 visible'];
  const long = figures['chart, 10,000 visible'] / figures['chart, 30 → 90 visible'];
  console.log(
    `chart / innerHTML = ${ratio.toFixed(2)}× (goal ≤ 2): ${ratio <= 2 ? 'met' : 'MISSED'}`,
  );
  console.log(
    `10,000 / 60 visible = ${long.toFixed(2)}× (goal ≤ 1.2): ${long <= 1.2 ? 'met' : 'MISSED'}`,
  );
} finally {
  await browser.close();
}
