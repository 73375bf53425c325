// The built-in Chinese chess player at level "hard" runs on the game window's page thread after
// the bot's 800 ms think delay. This measures its search in Debian's chromium on 20 recorded
// positions with Black to move: the opening and crowded middle games reached by a fixed,
// seeded sequence of moves (every piece count from 32 down to 26 is represented). Each
// position is searched RUNS times; the median counts. Goal: the worst position ≤ 0.25 × 800 ms.
// Run: bench/run-xiangqi-player.sh
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const frontend = path.join(here, '..', 'frontend');
// playwright-core is the front end's own test dependency.
const { chromium } = createRequire(path.join(frontend, 'package.json'))('playwright-core');
const RUNS = Number(process.env.RUNS ?? 5);
const THINK_DELAY_MS = 800;

const bundle = execFileSync(
  path.join(frontend, 'node_modules', '.bin', 'esbuild'),
  ['src/game/rules/xiangqi.ts', '--bundle', '--format=iife', '--global-name=xq', '--minify'],
  { cwd: frontend, encoding: 'utf8' },
);

const browser = await chromium.launch({
  executablePath: process.env.VELMARO_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'],
});
try {
  const page = await browser.newPage();
  await page.setContent('<!doctype html><title>bench</title>');
  await page.addScriptTag({ content: bundle });
  const results = await page.evaluate(
    ({ runs }) => {
      const { initialXqBoard, xqLocalMove, applyXqMove, xqWinner } = window.xq;
      // A small seeded generator, so the positions are the same on every run.
      let seed = 20240101;
      const random = () => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed / 2147483648;
      };
      const positions = [];
      let board = initialXqBoard();
      let color = 'red';
      for (let ply = 0; positions.length < 20 && ply < 200; ply++) {
        if (color === 'black' && ply % 2 === 1) positions.push({ ply, board });
        // The "easy" player seldom trades, which keeps the middle game crowded.
        const move = xqLocalMove(board, color, 'easy', random);
        if (!move) break;
        board = applyXqMove(board, move);
        if (xqWinner(board)) break;
        color = color === 'red' ? 'black' : 'red';
      }
      // The page's very first search also pays for compiling the code; it is reported apart.
      const coldStart = performance.now();
      xqLocalMove(positions[0].board, 'black', 'hard', Math.random);
      const cold = performance.now() - coldStart;
      for (const { board } of positions) xqLocalMove(board, 'black', 'hard', Math.random);
      return positions.map(({ ply, board }) => {
        const pieces = board.flat().filter(Boolean).length;
        const times = [];
        for (let i = 0; i < runs; i++) {
          const start = performance.now();
          xqLocalMove(board, 'black', 'hard', Math.random);
          times.push(performance.now() - start);
        }
        times.sort((a, b) => a - b);
        return { ply, pieces, median: times[Math.floor(times.length / 2)], cold };
      });
    },
    { runs: RUNS },
  );
  for (const r of results) {
    console.log(`ply ${String(r.ply).padStart(2)}  pieces ${r.pieces}  ${r.median.toFixed(1)} ms`);
  }
  console.log(`first search of a fresh page (ply 1, cold): ${results[0].cold.toFixed(1)} ms`);
  const worst = Math.max(...results.map((r) => r.median));
  const ratio = worst / THINK_DELAY_MS;
  console.log(
    `worst ${worst.toFixed(1)} ms = ${ratio.toFixed(3)} × the ${THINK_DELAY_MS} ms think delay (goal ≤ 0.25): ${ratio <= 0.25 ? 'met' : 'MISSED'}`,
  );
} finally {
  await browser.close();
}
