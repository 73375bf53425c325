// Synchronous commands on the real program under Xvfb: one that waits holds up the synchronous
// calls after it, never a window; calls made in order take effect in that order.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Driver, Session } from './webdriver.mjs';
import { closeUntil, findWindow, programPid, until, xwininfo } from './x11.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN && process.env.VELMARO_XTOOL, 'VELMARO_BINARY and VELMARO_XTOOL must be set');

const appPid = () =>
  programPid(BIN);

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// Starts a call in the current window without waiting for it; its outcome lands in
// `window.__calls[key]` as { end } or { error }.
const startCall = (key, cmd, args) => {
  window.__calls = window.__calls || {};
  window.__VELMARO__.core.invoke(cmd, args).then(
    () => (window.__calls[key] = { end: Date.now() }),
    (e) => (window.__calls[key] = { error: String(e) }),
  );
  return Date.now();
};
const callOutcome = (key) => (window.__calls || {})[key] || null;

describe('synchronous commands', () => {
  let driver;
  let session;
  let home;

  before(async () => {
    home = mkdtempSync(join(tmpdir(), 'velmaro-commands-'));
    driver = await Driver.start({ LOCALAPPDATA: home, XDG_CONFIG_HOME: join(home, 'config') });
    session = await Session.open(driver, BIN);
    await session.nameWindows();
    assert.deepEqual(await session.invoke('open_game_window'), { ok: null });
    const game = await until(() => findWindow(appPid(), '来一局游戏'), 'the game window');
    await until(() => xwininfo(game).mapped, 'game mapped');
  });

  after(async () => {
    if (session) await session.close();
    if (driver) await driver.stop();
  });

  test('a command that waits leaves the other window drawing and answering', async () => {
    // It waits until the test lets it go, so everything below happens while it waits, however
    // slow the machine.
    const release = join(home, 'release');
    await session.inWindow('game', startCall, 'held', 'run_command', {
      program: 'sh',
      args: ['-c', `while [ ! -e '${release}' ]; do sleep 0.05; done`],
    });
    const stillWaiting = async () =>
      (await session.inWindow('game', callOutcome, 'held')).ok === null;

    assert.deepEqual(await session.invoke('fv_pty_list'), { ok: [] });
    assert.ok(await stillWaiting(), 'the asynchronous command answered while the other waited');

    await session.exec(() => {
      window.__frames = 0;
      const tick = () => {
        window.__frames += 1;
        if (window.__frames < 3) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    await session.until(
      async () => (await session.exec(() => window.__frames)) >= 3,
      'main to draw frames while the command waits',
    );
    assert.ok(await stillWaiting(), 'main drew while the command waited');

    writeFileSync(release, '');
    const held = await session.until(
      async () => (await session.inWindow('game', callOutcome, 'held')).ok,
      'the waiting command to end once let go',
    );
    assert.equal(held.error, undefined);
  });

  test('a save and the read after it, made without waiting, see each other', async () => {
    const path = join(home, 'order.txt');
    const r = await session.run(async (path) => {
      const invoke = window.__VELMARO__.core.invoke;
      const bytes = (s) => Array.from(new TextEncoder().encode(s));
      await invoke('save_file', { path, content: bytes('old') });
      // Large enough that its arguments are read off the main thread; the read still waits.
      const text = 'velmaro '.repeat(50000);
      const saved = invoke('save_file', { path, content: bytes(text) });
      const read = invoke('fv_read_file', { path });
      await saved;
      const got = await read;
      return { same: got.content === text, size: got.size, want: text.length };
    }, path);
    assert.equal(r.ok.size, r.ok.want);
    assert.equal(r.ok.same, true);
  });

  test('a command that never ends: windows still close and closing main ends the program', async () => {
    const pid = appPid();
    // Ends only with the program: it watches its parent.
    await session.inWindow('game', startCall, 'forever', 'run_command', {
      program: 'sh',
      args: ['-c', 'while kill -0 $PPID 2>/dev/null; do sleep 0.2; done'],
    });
    // Waits behind it, as every synchronous call after it must.
    await session.exec(startCall, 'behind', 'get_home_dir', {});
    assert.deepEqual(await session.invoke('fv_pty_list'), { ok: [] });
    const game = findWindow(pid, '来一局游戏');
    await closeUntil(game, () => !xwininfo(game).mapped, 'game hidden');
    assert.equal(await session.exec(callOutcome, 'behind'), null);
    await closeUntil(findWindow(pid, 'Velmaro'), () => !alive(pid), 'the program to end');
  });
});
