// Shared pieces of the browser tests: the built front end served on the loopback interface, and
// Debian's chromium driven headless by playwright-core with a fresh profile per launch.
import {
  cpSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));

export const CHROMIUM = process.env.VELMARO_CHROMIUM || '/usr/bin/chromium';
export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
};

/** The built front end: $VELMARO_FRONTEND_DIST (set by CTest), else frontend/dist. */
export function distDir() {
  const dir = process.env.VELMARO_FRONTEND_DIST || path.join(here, '..', 'dist');
  statSync(path.join(dir, 'index.html'));
  return dir;
}

/** Serves `root` on 127.0.0.1 at a free port; paths cannot leave the folder. */
export function serveStatic(root) {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    let file = path.resolve(base, '.' + decodeURIComponent(url.pathname));
    if (file !== base && !file.startsWith(base + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if (statSync(file).isDirectory()) file = path.join(file, 'index.html');
      const body = readFileSync(file);
      res.writeHead(200, {
        'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream',
        'cache-control': 'no-store',
        // The sandboxed document frame loads its scripts as an opaque origin, as in the program.
        ...(req.headers.origin === 'null' ? { 'access-control-allow-origin': 'null' } : {}),
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () =>
      resolve({
        url: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((r) => server.close(() => r())),
      }),
    );
  });
}

/**
 * A headless chromium with a fresh profile, as one persistent context (all its pages share
 * local storage, as the program's windows do). `close` also removes the profile.
 */
export async function launchBrowser(options = {}) {
  const profile = mkdtempSync(path.join(tmpdir(), 'velmaro-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    ...options,
  });
  // A loaded machine may take a while to load or draw what a step waits for.
  context.setDefaultTimeout(60_000);
  await recordToasts(context);
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Runs named async cases in order and exits non-zero when any failed. Each case is named as it
 * starts: a run that CTest has to end shows which case it was in.
 */
export async function runCases(cases) {
  let failed = 0;
  for (const [name, fn] of cases) {
    const started = Date.now();
    console.log(`...  ${name}`);
    try {
      await fn();
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (e) {
      failed += 1;
      console.log(`FAIL ${name}\n${e && e.stack ? e.stack : e}`);
    }
  }
  console.log(`${cases.length - failed}/${cases.length} passed`);
  process.exitCode = failed ? 1 : 0;
}

export function expectEqual(actual, expected, what) {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) {
    throw new Error(`${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
}

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]', '::1']);

/**
 * Aborts every request of the context to a host that is not loopback and remembers it; a test
 * calls `check()` to fail when any was attempted. `aliases`: names the browser maps to loopback.
 */
export async function loopbackOnly(context, aliases = []) {
  const refused = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    let host = '';
    try {
      host = new URL(url).hostname;
    } catch {
      // Not a URL with a host (data:, blob:): nothing leaves the machine.
    }
    if (host === '' || LOOPBACK.has(host) || aliases.includes(host)) return route.continue();
    refused.push(url);
    return route.abort('blockedbyclient');
  });
  return {
    refused,
    check() {
      if (refused.length > 0) throw new Error(`requests left the machine: ${refused.join(', ')}`);
    },
  };
}

export function assert(condition, what) {
  if (!condition) throw new Error(what);
}

// A check that never settles (a page script waiting for something that never comes: page
// evaluations have no time limit of their own) must not hold a wait for ever: past the wait's
// own limit a check gets this much more, then the wait fails saying so.
const CHECK_GRACE_MS = 60_000;

/** One check of a wait that ends at `end`, bounded as above. */
async function checkOnce(check, what, end) {
  let timer;
  const ms = Math.max(end - Date.now(), 0) + CHECK_GRACE_MS;
  const stuck = new Promise((_, reject) => {
    timer = setTimeout(
      () =>
        reject(
          new Error(`timed out waiting for ${what}: a check was still running after ${ms} ms`),
        ),
      ms,
    );
  });
  try {
    return await Promise.race([Promise.resolve().then(check), stuck]);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Makes every page of `context` note the text of each toast it shows. A toast goes after two or
 * three seconds, and on a loaded machine the test's next look can come later than that: waiting
 * for the toast on screen would then miss one that was shown. The page has one toast element,
 * and a new toast may only change its text.
 */
export async function recordToasts(context) {
  await context.addInitScript(() => {
    const shown = [];
    window.__toastsShown = shown;
    const SELECTOR = '[data-testid="toast"]';
    new MutationObserver((records) => {
      const changed = new Set();
      for (const record of records) {
        const target =
          record.target instanceof Element ? record.target : record.target.parentElement;
        const around = target?.closest(SELECTOR);
        if (around) changed.add(around);
        for (const node of record.addedNodes) {
          if (!(node instanceof Element)) continue;
          if (node.matches(SELECTOR)) changed.add(node);
          else node.querySelectorAll(SELECTOR).forEach((toast) => changed.add(toast));
        }
      }
      for (const toast of changed) if (toast.isConnected) shown.push(toast.textContent ?? '');
    }).observe(document, { childList: true, subtree: true, characterData: true });
  });
}

/**
 * Waits until `page` has shown a toast whose text holds `text` (see `recordToasts`), or shows
 * one now. The showing found is taken off the record, so a later wait for the same text needs
 * the toast shown again (or still on screen).
 */
export async function toastShown(page, text, ms = 60_000) {
  await poll(
    async () => {
      const found = await page.evaluate((wanted) => {
        const shown = window.__toastsShown;
        if (!Array.isArray(shown)) return 'unrecorded';
        const index = shown.findIndex((t) => t.includes(wanted));
        if (index >= 0) {
          shown.splice(index, 1);
          return true;
        }
        return [...document.querySelectorAll('[data-testid="toast"]')].some((toast) =>
          (toast.textContent ?? '').includes(wanted),
        );
      }, text);
      assert(found !== 'unrecorded', 'the page records no toasts: its context needs recordToasts');
      return found;
    },
    `a toast "${text}"`,
    ms,
  );
}

/** Resolves with the first truthy value of `check`, polled every 50 ms for up to `ms`. */
export async function poll(check, what, ms = 60_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await checkOnce(check, what, end);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * Lets go of `count` requests that a `hold` fault keeps waiting, once they have reached the
 * gateway: a page shows its busy state before its request is sent, and a release that comes
 * first would leave the late request held for good.
 */
export async function releaseHeld(control, count = 1) {
  let released = 0;
  await poll(async () => {
    released += (await control('POST', '/__test/fault/release', {})).released;
    return released >= count;
  }, `${count} held request(s) released`);
}

/** The test-control API of a fake gateway at `url`: `(method, route, body) → JSON`. */
export function gatewayControl(url) {
  return async (method, route, body) => {
    try {
      const response = await fetch(`${url}${route}`, {
        method,
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(60_000),
      });
      return await response.json();
    } catch (e) {
      throw new Error(`fake gateway ${method} ${route}: ${e.message}`);
    }
  };
}

/**
 * The built front end served on loopback and configured for a fresh fake gateway:
 * `{fake, site, control(method, route, body), close()}`; `control` answers the JSON reply.
 */
export async function startAppWithFake() {
  const { startFakeGateway } = await import('./fake-gateway/index.mjs');
  const fake = await startFakeGateway();
  const root = mkdtempSync(path.join(tmpdir(), 'velmaro-app-e2e-'));
  cpSync(distDir(), root, { recursive: true });
  writeFileSync(
    path.join(root, 'config.js'),
    `window.__QUORVEL_CONFIG__ = { GATEWAY_URL: '${fake.url}', RELAY_URL: '${fake.relayUrl}' };\n`,
  );
  const site = await serveStatic(root);
  const control = gatewayControl(fake.url);
  return {
    fake,
    site,
    control,
    async close() {
      await site.close();
      await fake.close();
      rmSync(root, { recursive: true, force: true });
    },
  };
}

/**
 * The start of the suites whose pages are told their gateway (the game window by its address, a
 * page by a config.js route of its own): the built front end served as it is, a fresh fake
 * gateway with its test-control API, and a chromium with one persistent context
 * (`browserOptions` go to launchBrowser), and `shot` (see `screenshots`). `close` ends all three
 * and removes the served copy.
 */
export async function startAppBesideFake(browserOptions = {}) {
  const { startFakeGateway } = await import('./fake-gateway/index.mjs');
  const root = mkdtempSync(path.join(tmpdir(), 'velmaro-app-e2e-'));
  cpSync(distDir(), root, { recursive: true });
  const site = await serveStatic(root);
  const fake = await startFakeGateway();
  const browser = await launchBrowser(browserOptions);
  return {
    site,
    fake,
    control: gatewayControl(fake.url),
    browser,
    shot: screenshots(),
    async close() {
      await browser.close();
      await fake.close();
      await site.close();
      rmSync(root, { recursive: true, force: true });
    },
  };
}

/** Polls `check` until it answers something truthy; that value comes back. */
export async function until(check, what, ms = 30_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await checkOnce(check, what, end);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * A signed-in main window of `browser` at `#hash` after the fake gateway was reset to `seed`
 * (its settings' language set to `language`) and `afterReset` ran: see `openSignedInPage`.
 */
export async function openSignedIn(
  { browser, site, control },
  hash,
  { seed = {}, language = 'zh-CN', afterReset = async () => {}, ...options } = {},
) {
  await control('POST', '/__test/reset', {
    seed: { ...seed, settings: { ...(seed.settings ?? {}), language } },
  });
  await afterReset();
  return openSignedInPage({ browser, site, control }, hash, { language, ...options });
}

/**
 * A signed-in main window of `browser` at `#hash`, the fake gateway as it is: a fresh context
 * whose first page of the app finds a new token and `language` stored, and `beforeLoad(page)`
 * run before the app loads (a fake clock, more init scripts). Answers `{page, context,
 * accessToken, close()}`; `close` fails on a request that left the loopback interface and on
 * page errors, which `pageErrors: 'log'` only prints.
 */
export async function openSignedInPage(
  { browser, site, control },
  hash,
  {
    language = 'zh-CN',
    timezoneId,
    viewport = { width: 1100, height: 760 },
    beforeLoad = async () => {},
    pageErrors = 'fail',
  } = {},
) {
  const t = await control('POST', '/__test/tokens/issue', { expInSec: 48 * 3600 });
  const token = JSON.stringify({ accessToken: t.accessToken, refreshToken: t.refreshToken });
  const context = await browser.newContext({ viewport, timezoneId });
  // A loaded machine may take a while to draw what a step waits for.
  context.setDefaultTimeout(60_000);
  const guard = await loopbackOnly(context);
  await recordToasts(context);
  await context.addInitScript(
    ({ stored, appOrigin }) => {
      if (location.origin !== appOrigin || sessionStorage.getItem('__seeded')) return;
      for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
      sessionStorage.setItem('__seeded', '1');
    },
    { stored: { 'quorvel.language': language, 'quorvel:token': token }, appOrigin: site.url },
  );
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) =>
    pageErrors === 'log' ? console.log('page error:', e.message) : errors.push(e.message),
  );
  await beforeLoad(page);
  await page.goto(`${site.url}/#${hash}`);
  return {
    page,
    context,
    accessToken: t.accessToken,
    async close() {
      guard.check();
      assert(errors.length === 0, `page errors: ${errors.join('; ')}`);
      await context.close();
    },
  };
}

/** Debian's chromium, headless, for suites whose pages each get a context of their own. */
export function launchChromium() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
}

/**
 * `shot(page, name, options)`: saves a screenshot of `page` as `<name>.png` in the folder
 * VELMARO_SCREENSHOTS names (made when missing); nothing when it is not set.
 */
export function screenshots() {
  const shots = process.env.VELMARO_SCREENSHOTS;
  if (shots) mkdirSync(shots, { recursive: true });
  return async (page, name, options = {}) => {
    if (shots) await page.screenshot({ path: path.join(shots, `${name}.png`), ...options });
  };
}

/**
 * The start the signed-in browser suites share: the app on a fresh fake gateway (see
 * `startAppWithFake`), a chromium, `open(hash, options)` as `openSignedIn` and
 * `openPage(hash, options)` as `openSignedInPage` in it, and `shot` (see `screenshots`). `close`
 * ends the browser and the app.
 */
export async function startSignedInSuite() {
  const app = await startAppWithFake();
  const browser = await launchChromium();
  const env = { browser, site: app.site, control: app.control };
  return {
    ...app,
    browser,
    open: (hash, options) => openSignedIn(env, hash, options),
    openPage: (hash, options) => openSignedInPage(env, hash, options),
    shot: screenshots(),
    async close() {
      await browser.close();
      await app.close();
    },
  };
}
