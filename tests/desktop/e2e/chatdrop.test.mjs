// A file dragged from another program onto the chat input of the real program: the page gets the
// drop as browser data over the input, and the path event arrives as well. The drag comes from a
// small GTK drag source, the pointer is driven through XTest. The gateway is the fake on a port of
// 3001-3011; nothing reaches past loopback.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { Driver, Session } from './webdriver.mjs';
import { findWindow, programPid, until, xtool, xwininfo } from './x11.mjs';

const BIN = process.env.VELMARO_BINARY;
const SOURCE = process.env.VELMARO_DRAGSOURCE;
assert.ok(BIN && SOURCE, 'VELMARO_BINARY and VELMARO_DRAGSOURCE must be set');
const here = dirname(fileURLToPath(import.meta.url));
const { startFakeGateway } = await import(
  join(here, '../../../frontend/e2e/fake-gateway/index.mjs')
);

const home = mkdtempSync(join(tmpdir(), 'velmaro-chatdrop-'));
const file = join(home, 'report.txt');
writeFileSync(file, 'quarterly figures\n');

describe('dropping a file on the chat input of the desktop program', () => {
  let fake;
  let driver;
  let session;
  let source;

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
    source = spawn(SOURCE, [file, 'velmaro drag source'], { stdio: 'ignore' });
  });

  after(async () => {
    source?.kill();
    if (session) await session.close();
    if (driver) await driver.stop();
    if (fake) {
      await fetch(`${fake.url}/__test/probe-port`, { method: 'DELETE' }).catch(() => {});
      await fake.close();
    }
  });

  const element = async (css) =>
    Object.values(
      await session.req('POST', '/element', {
        using: 'css selector',
        value: css,
      }),
    )[0];
  const type = async (css, text) =>
    session.req('POST', `/element/${await element(css)}/value`, { text });
  const click = async (css) => session.req('POST', `/element/${await element(css)}/click`, {});

  test('the page gets the drop over the input and the path event names the file', async () => {
    await until(() => session.exec(() => !!document.querySelector('form input')), 'login', 30000);
    await type('input[name="username"]', 'demo');
    await type('input[name="password"]', 'demo-pass');
    await click('form button[type="submit"]');
    await until(async () => (await session.exec(() => location.hash)) === '#/home', '/home', 30000);
    await session.exec(() => {
      location.hash = '#/chat?agentId=a1&sessionId=s1';
    });
    await until(
      () => session.exec(() => !!document.querySelector('[data-testid="chat-input-box"]')),
      'the chat input',
      30000,
    );
    await session.exec(() => {
      window.__drops = [];
      window.__domDrops = [];
      window.__VELMARO__.event.listen('velmaro://drag-drop', (e) => window.__drops.push(e));
      const input = document.querySelector('[data-testid="chat-input"]');
      input.addEventListener('drop', (e) =>
        window.__domDrops.push(Array.from(e.dataTransfer.types)),
      );
    });

    const from = xwininfo(await until(() => findWindow(0, 'velmaro drag source'), 'the source'));
    const main = xwininfo(await until(() => findWindow(programPid(BIN), 'Velmaro'), 'main window'));
    const box = await session.exec(() => {
      const r = document.querySelector('[data-testid="chat-input-box"]').getBoundingClientRect();
      return {
        x: r.x + r.width / 2,
        y: r.y + r.height / 2,
        scale: window.devicePixelRatio,
      };
    });
    xtool(
      'drag',
      from.x + Math.round(from.width / 2),
      from.y + Math.round(from.height / 2),
      main.x + Math.round(box.x * box.scale),
      main.y + Math.round(box.y * box.scale),
    );

    const domDrops = await until(
      () => session.exec(() => (window.__domDrops.length ? window.__domDrops : null)),
      'the drop on the input',
      30000,
    );
    assert.ok(domDrops[0].includes('text/uri-list'), `drop types: ${domDrops[0]}`);
    const drops = await until(
      () => session.exec(() => (window.__drops.length ? window.__drops : null)),
      'the path event',
    );
    assert.deepEqual(drops[0].payload.paths, [file]);
  });
});
