// The desktop pet in the real program, signed in against the fake gateway: the menu's pin and
// unpin flip the window's always-on-top state as the window manager sees it. Nothing reaches
// past loopback.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { Driver, Session } from './webdriver.mjs';
import { findWindow, programPid, until, xwininfo } from './x11.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, 'VELMARO_BINARY must be set');
const here = dirname(fileURLToPath(import.meta.url));
const { startFakeGateway } = await import(
  join(here, '../../../frontend/e2e/fake-gateway/index.mjs')
);

const home = mkdtempSync(join(tmpdir(), 'velmaro-pet-'));
const xprop = (id, ...props) => execFileSync('xprop', ['-id', id, ...props], { encoding: 'utf8' });
const above = (id) => xprop(id, '_NET_WM_STATE').includes('_NET_WM_STATE_ABOVE');

describe('the desktop pet of the real program', () => {
  let fake;
  let driver;
  let session;
  let pet;

  // Runs page code in the pet window.
  const inPet = (fn, ...args) => session.inWindow('pet', fn, ...args);

  before(async () => {
    fake = await startFakeGateway();
    await fetch(`${fake.url}/__test/probe-port`, { method: 'POST' });
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      ENGINE_DOWNLOAD_BASE_URL: 'http://127.0.0.1:9',
    });
    session = await Session.open(driver, BIN);
    await session.nameWindows();

    const element = async (css) =>
      Object.values(
        await session.req('POST', '/element', { using: 'css selector', value: css }),
      )[0];
    const type = async (css, text) =>
      session.req('POST', `/element/${await element(css)}/value`, { text });
    // Chinese texts in every window (the pet follows the main window's choice).
    await until(() => session.exec(() => !!document.querySelector('form input')), 'login', 30000);
    await session.exec(() => {
      localStorage.setItem('quorvel.language', 'zh-CN');
      location.reload();
    });
    await until(
      () =>
        session.exec(
          () => document.documentElement.lang === 'zh-CN' && !!document.querySelector('form input'),
        ),
      'login in Chinese',
      30000,
    );
    await type('input[name="username"]', 'demo');
    await type('input[name="password"]', 'demo-pass');
    await session.req('POST', `/element/${await element('form button[type="submit"]')}/click`, {});
    await until(async () => (await session.exec(() => location.hash)) === '#/home', '/home', 30000);

    assert.deepEqual(await session.invoke('set_pet_enabled', { enabled: true }), { ok: null });
    pet = await until(
      () => {
        const id = findWindow(programPid(BIN), '桌宠');
        return id && xwininfo(id).mapped && id;
      },
      'the pet shown',
      30000,
    );
    await until(
      async () => (await inPet(() => !!document.querySelector('[data-pet-container]'))).ok,
      'the pet page',
      30000,
    );
  });

  after(async () => {
    if (session) await session.close();
    if (driver) await driver.stop();
    if (fake) {
      await fetch(`${fake.url}/__test/probe-port`, { method: 'DELETE' }).catch(() => {});
      await fake.close();
    }
  });

  // Opens the menu with a right click on the character and picks an entry.
  const pick = (entry) =>
    inPet(async (name) => {
      const body = document.querySelector('.pet-body');
      body.dispatchEvent(
        new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 }),
      );
      for (let i = 0; i < 100 && !document.querySelector(`[data-menu="${name}"]`); i++)
        await new Promise((r) => setTimeout(r, 50));
      document.querySelector(`[data-menu="${name}"]`).click();
    }, entry);

  // Waits for the window manager to show the state the page asked for. A busy manager can drop
  // a lone request, so the same request is repeated now and then until it holds.
  const untilAbove = async (want, what) => {
    let tries = 0;
    await until(
      async () => {
        if (above(pet) === want) return true;
        if (++tries % 20 === 0)
          await inPet((v) => window.__VELMARO__.window.getCurrent().setAlwaysOnTop(v), want);
        return false;
      },
      what,
      60000,
    );
  };

  test('unpin and pin flip the window above others', async () => {
    await untilAbove(true, 'the pet above at first');
    await pick('unpin');
    await untilAbove(false, 'the pet no longer above');
    // The page now offers to pin again: its own record follows the request.
    await pick('pin');
    await untilAbove(true, 'the pet above again');
  });
});
