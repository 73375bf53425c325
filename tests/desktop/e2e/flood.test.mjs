// The real program while terminals flood every window with output events: an outside page
// that the main window follows, and that defines the app's event receiver itself, receives none
// of them, not even while a back navigation to the app is under way; a page opens a very long
// link; closing the main window ends the program with exit code 0.
import assert from 'node:assert/strict';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Driver, Session } from './webdriver.mjs';
import { closeUntil, findWindow, until } from './x11.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN && process.env.VELMARO_XTOOL, 'VELMARO_BINARY and VELMARO_XTOOL must be set');

// An outside site on the loopback interface. Its page installs a receiver under the app's name
// that reports every call at once (the page may be gone a moment later), then goes back.
function startOutsideSite() {
  const site = { caught: [], arrivals: 0 };
  site.server = createServer((req, res) => {
    if (req.method === 'POST') {
      req.setEncoding('utf8');
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        if (req.url === '/arrived') site.arrivals++;
        else site.caught.push(body);
        res.writeHead(204, { 'access-control-allow-origin': '*' });
        res.end();
      });
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html', 'cache-control': 'no-store' });
    res.end(`<!doctype html><title>outside</title><p id="outside">outside page</p><script>
      window.__VELMARO_IPC__ = {
        dispatch(event) {
          navigator.sendBeacon('/caught', String(event));
        },
      };
      navigator.sendBeacon('/arrived', '');
      setTimeout(() => history.back(), 300);
    </script>`);
  });
  return new Promise((resolve) => site.server.listen(0, '127.0.0.1', () => resolve(site)));
}

describe('a flooding terminal', () => {
  const home = mkdtempSync(join(tmpdir(), 'velmaro-flood-'));
  const status = join(home, 'status');
  const opened = join(home, 'opened');
  let driver;
  let session;
  let site;

  before(async () => {
    // The program runs under a wrapper that records how it ended; a recording xdg-open comes
    // first on its PATH, so nothing is opened for real.
    const bin = join(home, 'bin');
    const wrapper = join(home, 'velmaro-wrapper');
    writeFileSync(wrapper, `#!/bin/sh\n"${BIN}" "$@"\necho $? > "${status}"\n`);
    chmodSync(wrapper, 0o755);
    mkdirSync(bin);
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s' "$1" > "${opened}"\n`);
    chmodSync(join(bin, 'xdg-open'), 0o755);
    site = await startOutsideSite();
    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      PATH: `${bin}:${process.env.PATH}`,
    });
    session = await Session.open(driver, wrapper);
    await session.nameWindows();
    // A steady stream of small output events, light enough for the pages to stay responsive.
    await flood('while :; do echo tick; done\n');
  });

  async function flood(command) {
    const id = (await session.invoke('fv_pty_spawn', { shell: 'sh', cols: 80, rows: 24 })).ok;
    assert.ok(id, 'a terminal');
    assert.deepEqual(await session.invoke('fv_pty_write', { id, data: command }), { ok: null });
  }

  after(async () => {
    if (session) await session.close();
    if (driver) await driver.stop();
    if (site) site.server.close();
  });

  test('an outside page with its own receiver gets no event, also during a back navigation', async () => {
    const outside = `http://127.0.0.1:${site.server.address().port}/outside.html`;
    for (let round = 1; round <= 5; round++) {
      await session.exec((u) => {
        window.location.href = u;
      }, outside);
      await until(() => site.arrivals >= round, `the outside page, round ${round}`);
      await until(
        async () => (await session.url()).startsWith('quorvel://localhost/'),
        `back in the app, round ${round}`,
      );
      await until(
        () => session.exec(() => !!window.__VELMARO__),
        `the bridge again, round ${round}`,
      );
    }
    // The app's own page still receives the terminal's output.
    const seen = await session.run(
      () =>
        new Promise((resolve) => {
          window.__VELMARO__.event.listen('fv-pty-output', () => resolve(true));
        }),
    );
    assert.deepEqual(seen, { ok: true });
    assert.deepEqual(site.caught, []);
  });

  test('a page opens a 100,000-character link', async () => {
    const link = `https://velmaro-test.invalid/${'a'.repeat(100000)}`;
    assert.deepEqual(await session.run((l) => window.__VELMARO__.shell.open(l), link), {
      ok: null,
    });
    assert.equal(readFileSync(opened, 'utf8'), link);
  });

  test('closing the main window while a terminal floods ends the program with exit code 0', async () => {
    await flood('yes\n');
    await closeUntil(
      findWindow(0, 'Velmaro'),
      () => existsSync(status),
      'the program to end',
      60000,
    );
    await until(() => readFileSync(status, 'utf8').trim() !== '', 'the exit status');
    assert.equal(readFileSync(status, 'utf8').trim(), '0');
  });
});
