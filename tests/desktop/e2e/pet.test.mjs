// The desktop pet in the real program, signed in against the fake gateway: the menu's pin and
// unpin flip the window's always-on-top state as the window manager sees it; with main minimised
// the hover chat relays through the main window (a send shows the fake's streamed reply, a second
// send while it generates gets the busy answer) and the pet asks for room for its working badge;
// under a compositor the desktop shows through the pet, and what moved leaves nothing behind.
// Nothing reaches past loopback.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { Driver, Session } from './webdriver.mjs';
import { findWindow, programPid, until, xprop, xtool, xwininfo } from './x11.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, 'VELMARO_BINARY must be set');
const here = dirname(fileURLToPath(import.meta.url));
const { startFakeGateway } = await import(
  join(here, '../../../frontend/e2e/fake-gateway/index.mjs')
);

const home = mkdtempSync(join(tmpdir(), 'velmaro-pet-'));
const above = (id) => xprop(id, '_NET_WM_STATE').includes('_NET_WM_STATE_ABOVE');

describe('the desktop pet of the real program', () => {
  let fake;
  let driver;
  let session;
  let pet;

  const control = async (method, route, body) => {
    const response = await fetch(`${fake.url}${route}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return response.json();
  };

  // Runs page code in the pet window.
  const inPet = (fn, ...args) => session.inWindow('pet', fn, ...args);
  const petText = async () => (await inPet(() => document.body.innerText)).ok ?? '';

  before(async () => {
    // The account speaks Chinese: every window follows it after the sign-in.
    fake = await startFakeGateway({
      seed: {
        settings: { chatFontScale: 100, systemFontScale: 100, language: 'zh-CN', userName: 'Demo' },
      },
    });
    const probe = await (await fetch(`${fake.url}/__test/probe-port`, { method: 'POST' })).json();
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      ENGINE_DOWNLOAD_BASE_URL: 'http://127.0.0.1:9',
    });
    session = await Session.open(driver, BIN);
    await session.nameWindows();

    await until(() => session.exec(() => !!document.querySelector('form input')), 'login', 60000);
    await session.type('input[name="username"]', 'demo');
    await session.type('input[name="password"]', 'demo-pass');
    await session.click('form button[type="submit"]');
    await until(async () => (await session.exec(() => location.hash)) === '#/home', '/home', 60000);
    // The program signs in at the first port of its range that answers: another suite's fake
    // there would get every request of this one.
    const { requests } = await control('GET', '/__test/requests');
    assert.ok(
      requests.some((r) => r.path.endsWith('/auth/login')),
      `the program signed in at another gateway than this test's (port ${probe.port}; it saw ${[...new Set(requests.map((r) => r.path))].join(' ')})`,
    );
    await until(
      () => session.exec(() => document.documentElement.lang === 'zh-CN'),
      'the account language',
      60000,
    );

    assert.deepEqual(await session.invoke('set_pet_enabled', { enabled: true }), { ok: null });
    pet = await until(
      () => {
        const id = findWindow(programPid(BIN), '桌宠');
        return id && xwininfo(id).mapped && id;
      },
      'the pet shown',
      60000,
    );
    await until(
      async () =>
        (
          await inPet(
            () =>
              !!document.querySelector('[data-pet-container]') &&
              document.documentElement.lang === 'zh-CN',
          )
        ).ok,
      'the pet page, in the account language',
      60000,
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

  test('with main minimised the hover chat relays through main, and a reply in progress widens the pet', async () => {
    await control('POST', '/__test/stream/script', {
      events: [
        {
          event: { type: 'content', data: 'Hello from the fake gateway', modelName: 'free-model' },
        },
      ],
      hold: true,
    });
    await session.run(() => window.__VELMARO__.window.getCurrent().minimize());
    await until(
      async () => (await session.invoke('is_main_window_visible')).ok === false,
      'main hidden',
      60000,
    );

    // The pointer enters the page (the page listens for React's enter, made of mouseover) until
    // the chat opens and the main window has answered with the current session's messages.
    await until(
      async () => {
        await inPet(() => {
          const c = document.querySelector('[data-pet-container]');
          c.dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: null }));
        });
        return (await inPet(() => !!document.querySelector('[data-pet-chat] input'))).ok;
      },
      'the chat open',
      60000,
    );

    const send = (text) =>
      inPet((t) => {
        const input = document.querySelector('[data-pet-chat] input');
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        setter.call(input, t);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      }, text);
    await send('hi');
    await until(
      async () => (await petText()).includes('Hello from the fake gateway'),
      'the streamed reply at the pet',
      60000,
    );
    assert.match(await petText(), /\bhi\b/, 'the user message at the pet');

    // The input is disabled while generating; a request made anyway gets the busy answer. It
    // shows for 4 s, which a slow poll can miss: the page notes when it appears.
    await inPet(() => {
      const busy = '我正在回复中，请稍等一下哦～';
      const seen = () => document.body.textContent.includes(busy);
      window.__busySeen = seen();
      new MutationObserver(() => (window.__busySeen ||= seen())).observe(document.body, {
        subtree: true,
        childList: true,
        characterData: true,
      });
      return window.__VELMARO__.event.emit('pet-chat-send', {
        content: 'again',
      });
    });
    await until(async () => (await inPet(() => window.__busySeen)).ok, 'the busy answer', 60000);

    // The pointer leaves: the chat closes and the badge needs 213 × 165.
    await inPet(() => {
      const c = document.querySelector('[data-pet-container]');
      c.dispatchEvent(new MouseEvent('mouseout', { bubbles: true, relatedTarget: null }));
    });
    await until(
      async () => (await inPet(() => !!document.querySelector('[data-pet-status]'))).ok,
      'the badge',
      60000,
    );
    await until(
      () => {
        const g = xwininfo(pet);
        return g.width === 213 && g.height === 165 && g;
      },
      'the pet window at 213 × 165',
      60000,
    );

    await control('POST', '/__test/stream/release');
    await until(
      async () => !(await inPet(() => !!document.querySelector('[data-pet-status]'))).ok,
      'the badge gone',
      60000,
    );
    await until(() => xwininfo(pet).width === 165, 'the pet window back at 165', 60000);
  });

  test('under a compositor the desktop shows through the pet and a moved element leaves no trace', async (t) => {
    const desktop = '2080ff';
    xtool('backdrop', desktop);
    const compositor = spawn('xcompmgr', [], { stdio: 'ignore' });
    t.after(() => compositor.kill());
    // Points near the window's top left corner, away from the character in the middle.
    const at = (dx) => {
      const g = xwininfo(pet);
      return xtool('pixel', g.x + dx, g.y + 6);
    };
    await until(() => at(6) === desktop, 'the desktop through the pet corner', 60000);

    // A square the page paints there, moves, then swaps for another: a frame that shows the
    // square's new place or the other one shows the desktop where the square was (a renderer that
    // paints changes over the old pixels keeps the square there).
    const paint = (left, colour) =>
      inPet(
        (l, c) => {
          document.getElementById('pet-mark')?.remove();
          const mark = document.createElement('div');
          mark.id = 'pet-mark';
          mark.style.cssText = `position:fixed;left:${l}px;top:0;width:16px;height:16px;background:#${c};z-index:2147483647`;
          document.body.append(mark);
        },
        left,
        colour,
      );
    await paint(0, 'ff0000');
    await until(() => at(6) === 'ff0000', 'the square in the corner', 60000);
    await inPet(() => {
      document.getElementById('pet-mark').style.left = '40px';
    });
    await until(() => at(46) === 'ff0000', 'the square moved', 60000);
    assert.equal(at(6), desktop, 'the corner where the square was');
    await paint(80, '00ff00');
    await until(() => at(86) === '00ff00', 'the other square', 60000);
    assert.equal(at(46), desktop, 'the place of the square taken away');
    await inPet(() => document.getElementById('pet-mark').remove());
  });
});
