// Memory of the program at its first screen: the proportional set size of the program and each
// of its web processes (and WebKit's network process), with the hidden pet and game windows
// loading their pages only when shown (the default) against preloading them at start-up. Three
// runs each, under Xvfb; VELMARO_BINARY names the build.
import { loadavg } from 'node:os';
import { withProgram } from '../tests/desktop/e2e/program.mjs';
import { programPid } from '../tests/desktop/e2e/x11.mjs';
import { programMemory } from './tree_memory.mjs';

const BIN = process.env.VELMARO_BINARY;
if (!BIN) throw new Error('VELMARO_BINARY must be set');
const SETTLE_MS = 8000; // past the preload's deadline and the first page's idle work

const measure = () => {
  const m = programMemory(programPid(BIN));
  return { ...m, web: [...m.web.values()] };
};

const runs = { 'pages on first show (default)': '0', 'pages preloaded': '1' };
console.log(`load average ${loadavg()[0].toFixed(1)} before the runs`);
const totals = {};
for (let round = 0; round < 3; round++)
  for (const [name, preload] of Object.entries(runs)) {
    const m = await withProgram(
      BIN,
      async (session) => {
        await session.until(
          () => session.exec(() => !!window.__VELMARO__).catch(() => false),
          'the page',
        );
        await new Promise((r) => setTimeout(r, SETTLE_MS));
        return measure();
      },
      { VELMARO_PRELOAD_HIDDEN_PAGES: preload },
    );
    (totals[name] ??= []).push(m.total);
    console.log(
      `${name.padEnd(30)} total ${m.total.toFixed(0)} MiB: program ${m.program.toFixed(0)}, ` +
        `network ${m.network.toFixed(0)}, web processes [${m.web.map((w) => w.toFixed(0)).join(', ')}]`,
    );
  }
const median = (v) => [...v].sort((a, b) => a - b)[1];
const [shown, preloaded] = Object.values(totals).map(median);
console.log(
  `median at the first screen: ${shown.toFixed(0)} MiB, preloaded ${preloaded.toFixed(0)} MiB ` +
    `(the never-shown pet and game windows: ${(preloaded - shown).toFixed(0)} MiB preloaded, no process now)`,
);
console.log(`load average ${loadavg()[0].toFixed(1)} after the runs`);
