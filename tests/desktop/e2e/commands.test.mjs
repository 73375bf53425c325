// Synchronous commands on the real program under Xvfb: one that waits holds up the synchronous
// calls after it, never a window; calls made in order take effect in that order.
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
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

  test('a command that waits 3 s leaves the other window drawing and answering', async () => {
    // Frames of main are recorded from before the long command starts until after it ended.
    await session.exec(() => {
      window.__frames = [];
      window.__recording = true;
      const tick = () => {
        window.__frames.push(Date.now());
        if (window.__recording) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    const started = (
      await session.inWindow('game', startCall, 'sleep', 'run_command', {
        program: 'sleep',
        args: ['3'],
      })
    ).ok;
    const asyncAnswered = await session.run(async () => {
      await window.__VELMARO__.core.invoke('fv_pty_list');
      return Date.now();
    });
    const long = await session.until(
      async () => (await session.inWindow('game', callOutcome, 'sleep')).ok,
      'the long command to end',
      60000,
    );
    const frames = await session.exec(() => {
      window.__recording = false;
      return window.__frames;
    });

    assert.equal(long.error, undefined);
    assert.ok(long.end - started >= 2900, `the command took ${long.end - started} ms`);
    assert.ok(asyncAnswered.ok < long.end, 'the asynchronous command answered first');
    const during = frames.filter((t) => t > started && t < long.end).length;
    assert.ok(during >= 2, `main drew ${during} frames while the command ran`);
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
