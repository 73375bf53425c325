// Quitting while threads of the program still have something to report: the program ends with
// exit code 0 and nothing of it reaches into the application after it has gone.
import assert from 'node:assert/strict';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { Driver, Session } from './webdriver.mjs';
import { closeUntil, findWindow, until } from './x11.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN && process.env.VELMARO_XTOOL, 'VELMARO_BINARY and VELMARO_XTOOL must be set');

// The program runs under a wrapper that records how it ended (a signal shows as 128 + its
// number).
async function startRecorded(home) {
  const status = join(home, 'status');
  const wrapper = join(home, 'velmaro-wrapper');
  writeFileSync(wrapper, `#!/bin/sh\n"${BIN}" "$@"\necho $? > "${status}"\n`);
  chmodSync(wrapper, 0o755);
  const driver = await Driver.start({ LOCALAPPDATA: home, XDG_CONFIG_HOME: join(home, 'config') });
  const session = await Session.open(driver, wrapper);
  return { driver, session, status };
}

test('closing the main window while a process writes into the watched folder ends with exit code 0', async () => {
  // The watcher reports a batch 180 ms after the last change. A change every 190 ms keeps a
  // batch due at almost any moment, up to the very end; each round quits at another point.
  for (let round = 1; round <= 6; round++) {
    const home = mkdtempSync(join(tmpdir(), 'velmaro-exit-'));
    const root = join(home, 'workspace');
    mkdirSync(root);
    const { driver, session, status } = await startRecorded(home);
    let n = 0;
    const writer = setInterval(() => writeFileSync(join(root, `f${n++ % 20}`), String(n)), 190);
    try {
      await session.nameWindows();
      // The page hears the watcher's batches, so the watcher is known to be reporting.
      const heard = await session.run(
        (r) =>
          new Promise((resolve, reject) => {
            window.__VELMARO__.event.listen('fv://fs-change', () => resolve(true));
            window.__VELMARO__.core.invoke('fv_watch_start', { root: r }).catch(reject);
          }),
        root,
      );
      assert.deepEqual(heard, { ok: true }, `round ${round}`);
      await new Promise((r) => setTimeout(r, round * 37));
      await closeUntil(
        findWindow(0, 'Velmaro'),
        () => existsSync(status),
        `the program to end, round ${round}`,
        60000,
      );
      await until(
        () => readFileSync(status, 'utf8').trim() !== '',
        `the exit status, round ${round}`,
      );
      assert.equal(readFileSync(status, 'utf8').trim(), '0', `round ${round}`);
    } finally {
      clearInterval(writer);
      await session.close().catch(() => {});
      await driver.stop();
      rmSync(home, { recursive: true, force: true });
    }
  }
});
