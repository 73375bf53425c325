// The front end's foundation inside the real program: console messages mirrored into the
// desktop log with their module (credentials cut out), the approval heartbeat, and the pet
// helpers working against the real pet commands and events.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Driver, Session } from './webdriver.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, 'VELMARO_BINARY must be set');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(fn, what, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

const home = mkdtempSync(join(tmpdir(), 'velmaro-frontend-'));
const logPath = join(home, 'Velmaro/logs/desktop.log');
const readLog = () => (existsSync(logPath) ? readFileSync(logPath, 'utf8') : '');

describe('front-end foundation in the desktop program', () => {
  let driver;
  let session;

  before(async () => {
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, 'config'),
    });
    session = await Session.open(driver, BIN);
    await until(() => session.exec(() => !!window.__VELMARO_FRONTEND__), 'the front end');
  });

  after(async () => {
    if (session) await session.close();
    if (driver) await driver.stop();
  });

  test('console messages of the main page reach desktop.log with their module', async () => {
    await session.exec(() => {
      console.info('e2e plain info line');
      console.log('e2e console.log is not mirrored');
      window.__VELMARO_FRONTEND__.createLogger('Session').info('e2e logger line', { n: 1 });
      console.warn('e2e connect ws://127.0.0.1:3001/ws?token=SECRET-VALUE&x=1');
    });
    // desktop.log: date, time, the level padded to five, the module in brackets, the message.
    const escape = (t) => t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    const line = (level, module, message) =>
      new RegExp(
        `^\\d{4}-\\d{2}-\\d{2} [\\d:.]+ +${level} \\[${module}\\] ${escape(message)}$`,
        'm',
      );
    await until(
      () => line('INFO', 'frontend', 'e2e plain info line').test(readLog()),
      'the mirrored line',
    );
    const log = readLog();
    assert.match(log, line('INFO', 'Session', '"e2e logger line" {"n":1}'));
    assert.match(
      log,
      line('WARN', 'frontend', 'e2e connect ws://127.0.0.1:3001/ws?token=[REDACTED]&x=1'),
    );
    assert.ok(!log.includes('SECRET-VALUE'), 'the token reached the log');
    assert.ok(!log.includes('console.log is not mirrored'));
  });

  test('the approval diagnostics beat once a second into the log', async () => {
    await until(
      () =>
        /INFO \[frontend\] \[APPROVAL-DIAG\] \+\d+\.\d{3}s tick \{"seq":\d+,"gapMs":\d+\}$/m.test(
          readLog(),
        ),
      'a heartbeat line',
    );
  });

  test('the pet helpers get and set the pet state and hear its events', async () => {
    // The pet window's own page starts when the pet is first shown and, like every window's page,
    // restates the pet state and reports its theme once; let it do so before listening.
    await session.run(() => window.__VELMARO__.core.invoke('set_pet_enabled', { enabled: true }));
    await session.nameWindows();
    await until(
      async () => (await session.inWindow('pet', () => !!document.querySelector('#root > *'))).ok,
      'the pet page',
    );
    await new Promise((res) => setTimeout(res, 1500));
    await session.run(() => window.__VELMARO__.core.invoke('set_pet_enabled', { enabled: false }));
    await new Promise((res) => setTimeout(res, 500));
    const r = await session.run(async () => {
      const pet = window.__VELMARO_FRONTEND__.pet;
      const pause = (ms) => new Promise((res) => setTimeout(res, ms));
      const enabledEvents = [];
      const skins = [];
      const offEnabled = pet.onPetEnabledChanged((v) => enabledEvents.push(v));
      const offSkin = pet.onPetSkinChanged((s) => skins.push(s));
      await pause(50);
      const out = {
        before: await pet.getPetEnabled(),
        pref: await pet.getPetSkinPref(),
      };
      out.skinBefore = await pet.getPetSkin();
      await pet.setPetEnabled(true);
      out.afterOn = await pet.getPetEnabled();
      await pet.reportPetTheme('cyan');
      out.skinAuto = await pet.getPetSkin();
      await pet.setPetSkinPref('dark');
      out.skinPreferred = await pet.getPetSkin();
      await pet.setPetSkinPref('auto');
      await pet.disablePet();
      out.afterOff = await pet.getPetEnabled();
      for (let i = 0; i < 40 && (enabledEvents.length < 2 || skins.length < 3); i++)
        await pause(50);
      offEnabled();
      offSkin();
      out.enabledEvents = enabledEvents;
      out.skins = skins;
      return out;
    });
    assert.deepEqual(r, {
      ok: {
        before: false,
        pref: 'auto',
        skinBefore: 'light',
        afterOn: true,
        skinAuto: 'cyan',
        skinPreferred: 'dark',
        afterOff: false,
        enabledEvents: [true, false],
        skins: ['cyan', 'dark', 'cyan'],
      },
    });
  });
});
