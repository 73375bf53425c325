// The desktop framework against the bare WebKitGTK mechanism, both under the same X server:
// page-to-native round trips (p50, p99 and the mean of 10,000 calls; the mean again for a command
// of the dispatcher), a 50 MiB raw-bytes answer, and process start to DOMContentLoaded of the main
// page. Prints one line per figure with the ratio. A single start swings by a third on a busy
// machine: the start-up figures are the medians of STARTS starts of each (default 5), taken in
// turns.
//
//   node bench/s2_desktop_bench.mjs <velmaro> <s2-bare-host>   (on an X display; see run-s2.sh)
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Driver, Session } from '../tests/desktop/e2e/webdriver.mjs';

const [velmaro, bare] = process.argv.slice(2);
const STARTS = Number(process.env.STARTS ?? 5);
const page = new URL('./s2_bare_page.html', import.meta.url).pathname;

function runBare() {
  const t0 = Date.now();
  const out = execFileSync(bare, [page], { encoding: 'utf8', timeout: 300000 });
  const r = JSON.parse(out.trim().split('\n').pop());
  return { ...r, startToDcl: r.dcl - t0 };
}

async function runOurs({ startOnly = false } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'velmaro-bench-'));
  const blob = Buffer.alloc(50 * 1024 * 1024);
  for (let i = 0; i < blob.length; i++) blob[i] = (i * 7) & 255;
  writeFileSync(join(home, 'blob.bin'), blob);
  // As a user starts it: the hidden windows' pages wait for their first show.
  const driver = await Driver.start({
    LOCALAPPDATA: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    VELMARO_PRELOAD_HIDDEN_PAGES: '0',
  });
  const t0 = Date.now();
  const session = await Session.open(driver, velmaro);
  try {
    await session.until(() => session.exec(() => !!window.__VELMARO__), 'the bridge');
    // The first screen (the sign-in page of a fresh profile), seen by polling inside the page
    // every 5 ms; when it is there at the first look the figure is only an upper bound.
    const firstScreen = await session.run(async () => {
      const shown = () => document.querySelector('[data-screen="login"], [data-testid="main-layout"]');
      const firstLook = !!shown();
      while (!shown()) await new Promise((resolve) => setTimeout(resolve, 5));
      return { at: performance.timeOrigin + performance.now(), firstLook };
    });
    await session.req('POST', '/timeouts', { script: 600000 });
    const dcl = await session.exec(
      () => performance.timeOrigin + performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd,
    );
    const start = { startToDcl: dcl - t0, startToScreen: firstScreen.ok.at - t0, screenBound: firstScreen.ok.firstLook };
    if (startOnly) return start;
    const r = await session.run(async (path) => {
      const invoke = window.__VELMARO__.core.invoke;
      for (let i = 0; i < 200; i++) await invoke('plugin:app|version');
      const t = [];
      const start = performance.now();
      for (let i = 0; i < 10000; i++) {
        const s = performance.now();
        await invoke('plugin:app|version');
        t.push(performance.now() - s);
      }
      const mean = (performance.now() - start) / 10000;
      t.sort((a, b) => a - b);
      // The same through the command dispatcher: a main-thread command, answered at once.
      for (let i = 0; i < 200; i++) await invoke('get_platform');
      const start2 = performance.now();
      for (let i = 0; i < 10000; i++) await invoke('get_platform');
      const dispatchedMean = (performance.now() - start2) / 10000;
      const s = performance.now();
      const b = await invoke('fv_read_binary', { path });
      const blobMs = performance.now() - s;
      return { p50: t[5000], p99: t[9900], mean, dispatchedMean, blobMs, blobBytes: b.byteLength };
    }, join(home, 'blob.bin'));
    return { ...r.ok, ...start };
  } finally {
    await session.close();
    await driver.stop();
  }
}

const ours = await runOurs();
const peer = runBare();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ourStarts = [ours];
const bareStarts = [peer];
while (ourStarts.length < STARTS) {
  ourStarts.push(await runOurs({ startOnly: true }));
  bareStarts.push(runBare());
}
console.log(
  `starts to DOMContentLoaded: velmaro ${ourStarts.map((r) => r.startToDcl.toFixed(0)).join(', ')} ms; ` +
    `bare ${bareStarts.map((r) => r.startToDcl.toFixed(0)).join(', ')} ms`,
);
const line = (name, a, b, goal) =>
  console.log(`${name}: velmaro ${a.toFixed(3)} ms, bare ${b.toFixed(3)} ms, ratio ${(a / b).toFixed(2)}x (goal <= ${goal}x)`);
line('round trip p50', ours.p50, peer.p50, 1.0);
line('round trip p99', ours.p99, peer.p99, 1.0);
// The page clock is coarse (1 ms): the mean of all round trips sees below it where p50 cannot.
line('round trip mean', ours.mean, peer.mean, 1.0);
line('round trip mean, a dispatched command', ours.dispatchedMean, peer.mean, 1.0);
line('50 MiB bytes answer', ours.blobMs, peer.blobMs, 0.2);
line(
  `start to DOMContentLoaded, median of ${STARTS}`,
  median(ourStarts.map((r) => r.startToDcl)),
  median(bareStarts.map((r) => r.startToDcl)),
  1.2,
);
const bound = ourStarts.some((r) => r.screenBound) ? ' (at most: shown at the first look)' : '';
console.log(
  `start to first screen, median of ${STARTS}: velmaro ${median(ourStarts.map((r) => r.startToScreen)).toFixed(0)} ms${bound} (the bare host has none)`,
);
