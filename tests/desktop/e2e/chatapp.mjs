// The real program signed in to the fake gateway with the chat page open, for the chat and
// notification suites. The fake answers on a port of 3001-3011 (where the program looks for a
// gateway); nothing reaches past loopback.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver, Session } from './webdriver.mjs';
import { findWindow, programPid, sleep, until } from './x11.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const e2eDir = join(here, '../../../frontend/e2e');
const { startFakeGateway } = await import(join(e2eDir, 'fake-gateway/index.mjs'));
const { defaultData } = await import(join(e2eDir, 'fake-gateway/state.mjs'));

/** The default records in Chinese, with `sessions` when given. */
export function chineseSeed(sessions) {
  const data = defaultData();
  return {
    settings: { ...data.settings, language: 'zh-CN', userName: 'Demo' },
    ...(sessions ? { sessions: sessions(data.sessions[0]) } : {}),
  };
}

/**
 * Starts the fake, the program and signs in; answers helpers and `close`. The page shows `hash`
 * (by default /chat on session s1 of agent a1) once `ready` (a CSS selector) is on it. `env` adds
 * to the program's environment; `binary` may be a wrapper that runs the program.
 */
export async function openChat({
  prefix,
  seed,
  hash = '#/chat?agentId=a1&sessionId=s1',
  ready = '[data-testid="chat-input-box"]',
  env = {},
  binary = process.env.VELMARO_BINARY,
}) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const app = { home };
  app.close = async () => {
    if (app.session) await app.session.close();
    if (app.driver) await app.driver.stop();
    if (app.fake) {
      await fetch(`${app.fake.url}/__test/probe-port`, { method: 'DELETE' }).catch(() => {});
      await app.fake.close();
    }
  };
  try {
    await start(app, { seed, hash, ready, env, binary });
  } catch (e) {
    await app.close();
    throw e;
  }
  return app;
}

async function start(app, { seed, hash, ready, env, binary }) {
  const { home } = app;
  app.fake = await startFakeGateway({ seed });
  await fetch(`${app.fake.url}/__test/probe-port`, { method: 'POST' });
  app.driver = await Driver.start({
    LOCALAPPDATA: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    ENGINE_DOWNLOAD_BASE_URL: 'http://127.0.0.1:9',
    ...env,
  });
  const session = await Session.open(app.driver, binary);
  app.session = session;
  await session.nameWindows();
  app.main = await until(
    () => findWindow(programPid(process.env.VELMARO_BINARY), 'Velmaro'),
    'main window',
  );

  // A connection the fake closed while idle may be picked for the next call: that one is tried
  // again once on a new connection.
  app.control = async (method, path, body) => {
    const call = () =>
      fetch(`${app.fake.url}${path}`, {
        method,
        headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
    const r = await call().catch(call);
    return r.json();
  };
  app.element = (css) => session.element(css);
  app.type = (css, text) => session.type(css, text);
  app.click = (css) => session.click(css);
  app.has = (css) => session.exec((c) => !!document.querySelector(c), css);

  // Signing in starts the page's whole session (gateway checks, the pet, the first lists): on a
  // machine busy with other suites each of these steps gets two minutes.
  const START = 120000;
  await until(() => app.has('form input'), 'the login form', START);
  await app.type('input[name="username"]', 'demo');
  await app.type('input[name="password"]', 'demo-pass');
  await app.click('form button[type="submit"]');
  await until(async () => (await session.exec(() => location.hash)) === '#/home', '/home', START);
  await session.exec((h) => {
    location.hash = h;
  }, hash);
  await until(() => app.has(ready), ready, START);
}
