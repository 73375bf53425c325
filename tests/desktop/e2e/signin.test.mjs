// A new user's first start of the real program: the login screen on a fresh profile, the local
// gateway (the fake) found on its port in 3001-3011, signing in, an outside link inside the main
// window and the way back, signing out, and closing. Nothing reaches past loopback: a recording
// xdg-open stands first on PATH and is every browser the desktop knows.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { Driver, Session } from './webdriver.mjs';
import { activate, closeUntil, findWindow, programPid, sleep, until, xprop, xtool } from './x11.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, 'VELMARO_BINARY must be set');
const here = dirname(fileURLToPath(import.meta.url));
const { startFakeGateway } = await import(
  join(here, '../../../frontend/e2e/fake-gateway/index.mjs')
);

const home = mkdtempSync(join(tmpdir(), 'velmaro-signin-'));
const bin = join(home, 'bin');
const opened = join(home, 'xdg-open.log');
const exitFile = join(home, 'exit-code');

function writeExecutable(path, text) {
  writeFileSync(path, text);
  chmodSync(path, 0o755);
}

// The recording opener, and a desktop whose http, https and mailto handler is that opener.
function fakeDesktop() {
  mkdirSync(bin, { recursive: true });
  writeExecutable(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${opened}'\n`);
  const apps = join(home, 'data', 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, 'recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${join(bin, 'xdg-open')} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n',
  );
  const defaults = ['http', 'https', 'mailto']
    .map((s) => `x-scheme-handler/${s}=recorder.desktop`)
    .join('\n');
  writeFileSync(join(apps, 'mimeapps.list'), `[Default Applications]\n${defaults}\n`);
  // The driver starts this in place of the program, so the test learns the exit status.
  const wrapper = join(bin, 'velmaro-wrapper');
  writeExecutable(wrapper, `#!/bin/sh\n'${BIN}' "$@"\necho $? > '${exitFile}'\n`);
  return wrapper;
}

// flags (decorations given), functions, decorations: 0x2, 0x0, 0x0 is no frame at all.
const framed = (id) => !/= 0x2, 0x0, 0x0,/.test(xprop(id, '_MOTIF_WM_HINTS'));

describe('signing in and out in the desktop program', () => {
  let fake;
  let driver;
  let session;
  let outside;
  let mainWindow;

  before(async () => {
    fake = await startFakeGateway();
    await fetch(`${fake.url}/__test/probe-port`, { method: 'POST' });
    outside = createServer((_, res) =>
      res.writeHead(200, { 'content-type': 'text/html' }).end('<title>outside</title>outside'),
    );
    await new Promise((r) => outside.listen(0, '127.0.0.1', r));
    const wrapper = fakeDesktop();
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      PATH: `${bin}:${process.env.PATH}`,
      ENGINE_DOWNLOAD_BASE_URL: 'http://127.0.0.1:9',
    });
    session = await Session.open(driver, wrapper);
    await session.nameWindows();
    mainWindow = await until(() => findWindow(programPid(BIN), 'Velmaro'), 'the main window');
  });

  after(async () => {
    if (session) await session.close();
    if (driver) await driver.stop();
    if (outside) outside.close();
    if (fake) {
      await fetch(`${fake.url}/__test/probe-port`, { method: 'DELETE' }).catch(() => {});
      await fake.close();
    }
  });

  const type = (css, text) => session.type(css, text);
  const click = (css) => session.click(css);
  const hash = () => session.exec(() => location.hash);

  test('a fresh profile shows the login screen; signing in finds the fake and lands on /home', async () => {
    await until(() => session.exec(() => !!document.querySelector('form input')), 'login');
    assert.equal(await hash(), '#/login');
    assert.equal(framed(mainWindow), false, 'the app draws its own frame');
    await type('input[name="username"]', 'demo');
    await type('input[name="password"]', 'demo-pass');
    await click('form button[type="submit"]');
    await until(async () => (await hash()) === '#/home', '/home', 30000);
    const token = await session.exec(() => JSON.parse(localStorage.getItem('quorvel:token')));
    assert.ok(token.accessToken);
    const { requests } = await (await fetch(`${fake.url}/__test/requests`)).json();
    const login = requests.find((r) => r.path === '/api/v1/auth/login');
    assert.match(login.headers.host, /^localhost:30(0[1-9]|1[01])$/);
  });

  test('an accepted outside link opens in the window with its frame; Alt+Left comes back without', async () => {
    const url = `http://127.0.0.1:${outside.address().port}/`;
    await session.exec((href) => {
      const a = document.createElement('a');
      a.href = href;
      a.id = 'outside-link';
      a.textContent = 'outside';
      a.style.cssText = 'position:fixed;left:10px;bottom:10px;z-index:99999';
      document.body.appendChild(a);
    }, url);
    await click('#outside-link');
    await until(() => session.exec(() => !!document.querySelector('.confirm-dialog')), 'prompt');
    await click('.confirm-dialog .confirm-btn-info');
    await until(async () => (await session.url()) === url, 'the outside page', 30000);
    await until(() => framed(mainWindow), 'the native frame');
    // A real key press (the automation's own key input goes to the page, not through GTK),
    // repeated while the focus may still be moving.
    await activate(mainWindow, 'main active');
    for (let i = 0; i < 5 && (await session.url()) === url; i++) {
      xtool('key', 'Left', 'alt');
      await sleep(1000);
    }
    await until(async () => (await session.url()) !== url, 'back in the app', 30000);
    await until(() => session.exec(() => !!window.__VELMARO__), 'the app page');
    await until(() => !framed(mainWindow), 'the frame off again');
    assert.equal(await session.exec(() => localStorage.getItem('external_link_prompt_count')), '1');
    assert.equal(existsSync(opened), false, 'nothing went to the system browser');
  });

  test('signing out hides the pet and the game window and returns to the login screen', async () => {
    await until(async () => (await hash()) === '#/home', 'signed in again after the reload');
    assert.deepEqual(await session.invoke('set_pet_enabled', { enabled: true }), { ok: null });
    assert.deepEqual(await session.invoke('open_game_window', { gameType: 'go' }), { ok: null });
    const visible = (label) =>
      session.run((l) => window.__VELMARO__.window.getByLabel(l).isVisible(), label);
    await until(async () => (await visible('pet')).ok && (await visible('game')).ok, 'shown');
    // What the client sends when the gateway refuses the credentials for good.
    await session.exec(() =>
      window.dispatchEvent(
        new CustomEvent('quorvel:auth:event', { detail: { type: 'unauthorized' } }),
      ),
    );
    await until(async () => (await hash()) === '#/login', '/login');
    await until(
      async () => !(await visible('pet')).ok && !(await visible('game')).ok,
      'pet and game hidden',
    );
    assert.equal(await session.exec(() => localStorage.getItem('quorvel:token')), null);
  });

  test('closing the main window ends the program with 0', async () => {
    await closeUntil(mainWindow, () => existsSync(exitFile), 'exit after closing main', 30000);
    assert.equal(readFileSync(exitFile, 'utf8').trim(), '0');
  });
});
