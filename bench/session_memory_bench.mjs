// Memory after a short session in the real program, as a new user spends one: signed in to the
// fake gateway with a chat open, the pet switched on, the game lobby, and the file viewer on a
// folder (this checkout's front-end sources). After each step and ten quiet seconds: the
// proportional set size of the program, WebKit's network process and each web process, the web
// processes named by the step whose window brought them. Then the pet and the game window are
// hidden again and, fifteen seconds on, what the hidden windows still hold. The hidden windows'
// pages are loaded at start-up here (the desktop suites' way): once shown they hold the same.
// Goals: the whole after the tour ≤ 600 MiB, a hidden window ≤ 30 MiB.
//   node bench/session_memory_bench.mjs   (VELMARO_BINARY set, on an X display with a window
//   manager and a session bus; see run-session-memory.sh)
import { loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chineseSeed, openChat } from '../tests/desktop/e2e/chatapp.mjs';
import { openFileViewer, openRecentFolder } from '../tests/desktop/e2e/fileviewer-window.mjs';
import { programPid, sleep } from '../tests/desktop/e2e/x11.mjs';
import { programMemory } from './tree_memory.mjs';

const BIN = process.env.VELMARO_BINARY;
if (!BIN) throw new Error('VELMARO_BINARY must be set');
const SETTLE_MS = 10_000;
// The pet switched off drops its page after ten seconds hidden.
const UNLOADED_MS = 15_000;
const folder = join(dirname(fileURLToPath(import.meta.url)), '../frontend/src');

const app = await openChat({ prefix: 'velmaro-memory-bench-' });
const s = app.session;
const root = programPid(BIN);
const owner = new Map();
const mib = (v) => v.toFixed(0).padStart(5);

async function step(name, act, settleMs = SETTLE_MS) {
  await act();
  await sleep(settleMs);
  const m = programMemory(root);
  // Several new processes of one step are told apart by their order of start.
  const fresh = [...m.web.keys()].filter((pid) => !owner.has(pid)).sort((a, b) => a - b);
  fresh.forEach((pid, i) => owner.set(pid, fresh.length > 1 ? `${name} #${i + 1}` : name));
  const web = [...m.web].map(([pid, v]) => `${owner.get(pid)} ${v.toFixed(0)}`).join(', ');
  console.log(
    `${name.padEnd(34)} total ${mib(m.total)} MiB: program ${m.program.toFixed(0)}, ` +
      `network ${m.network.toFixed(0)}, web processes [${web}]`,
  );
  return m;
}

console.log(`load average ${loadavg()[0].toFixed(1)} before the tour`);
try {
  // The first step names the web processes there at start-up, the main window's and the
  // preloaded pet and game pages': the later steps show which is which as it grows.
  await step('start-up', async () => {});
  await step('pet on', () => s.invoke('set_pet_enabled', { enabled: true }));
  await step('game lobby', () => s.invoke('open_game_window'));
  const after = await step('file viewer on a folder', async () => {
    await openFileViewer(s, folder);
    await openRecentFolder(s, folder);
  });
  await s.switchTo(s.windows.main);
  const hidden = await step(
    'pet off, game hidden',
    async () => {
      await s.invoke('set_pet_enabled', { enabled: false });
      await s.run(() => window.__VELMARO__.window.getByLabel('game').hide());
    },
    UNLOADED_MS,
  );
  console.log(`after the tour: ${after.total.toFixed(0)} MiB (goal ≤ 600)`);
  console.log(`with the pet and game hidden: ${hidden.total.toFixed(0)} MiB`);
} finally {
  await app.close();
}
console.log(`load average ${loadavg()[0].toFixed(1)} after the tour`);
