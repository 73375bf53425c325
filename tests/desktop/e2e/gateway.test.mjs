// The connection hand-over to the game window inside the real program: the main page answers the
// game page's request over the framework's event bus, and the game page applies the snapshot.
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Driver, Session } from './webdriver.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, 'VELMARO_BINARY must be set');

const home = mkdtempSync(join(tmpdir(), 'velmaro-gateway-'));

describe('gateway connection hand-over in the desktop program', () => {
  let driver;
  let session;

  before(async () => {
    driver = await Driver.start({ LOCALAPPDATA: home, XDG_CONFIG_HOME: join(home, 'config') });
    session = await Session.open(driver, BIN);
    await session.until(() => session.exec(() => !!window.__VELMARO_GATEWAY__), 'the main page');
  });

  after(async () => {
    if (session) await session.close();
    if (driver) await driver.stop();
  });

  async function windowWhere(test) {
    for (const handle of await session.handles()) {
      await session.switchTo(handle);
      if (test(await session.exec(() => location.hash))) return handle;
    }
    return null;
  }

  test('the game window asks for the connection and applies what the main window sends', async () => {
    const main = await session.until(
      () => windowWhere((hash) => !/^#\/(pet|game|fileviewer)\b/.test(hash)),
      'the main window',
    );
    const game = await session.until(
      () => windowWhere((hash) => hash.startsWith('#/game')),
      'the game window',
    );
    await session.switchTo(game);
    await session.until(() => session.exec(() => !!window.__VELMARO_GATEWAY__), 'the game page');
    // The game page's own address, held in its memory; only the hand-over can replace it.
    await session.exec(() => window.__VELMARO_GATEWAY__.setGatewayUrl('http://game-own:1'));

    await session.switchTo(main);
    const r = await session.run(async () => {
      const g = window.__VELMARO_GATEWAY__;
      g.setGatewayUrl('http://localhost:3999');
      g.setToken({ accessToken: 'aa.bb.cc', refreshToken: 'rr' });
      window.__stopServing = g.serveGameConfigRequests();
      await new Promise((res) => setTimeout(res, 200)); // the listener is registered
      return g.resolveConnection();
    });
    assert.deepEqual(r, { ok: { mode: 'direct', httpBase: 'http://localhost:3999' } });

    await session.switchTo(game);
    await session.exec(() => {
      window.__applied = 0;
      window.__stopAsking = window.__VELMARO_GATEWAY__.requestGameConfig(() => {
        window.__applied += 1;
      });
    });
    await session.until(() => session.exec(() => window.__applied > 0), 'the snapshot applied');
    const after = await session.exec(() => ({
      connection: window.__VELMARO_GATEWAY__.resolveConnection(),
      token: window.__VELMARO_GATEWAY__.getToken(),
    }));
    assert.deepEqual(after, {
      connection: { mode: 'direct', httpBase: 'http://localhost:3999' },
      token: { accessToken: 'aa.bb.cc', refreshToken: 'rr' },
    });
  });
});
