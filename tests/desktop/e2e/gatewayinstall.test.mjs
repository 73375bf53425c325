// The local default gateway installed from the login screen of the real program, on a computer
// without one: the page downloads the installer and its signature (test key) from a loopback
// server, the program checks and runs it through a stand-in pkexec, and the "installer" makes
// the fake gateway serve a port of 3001-3011, where the page finds it. A dismissed
// administrator prompt (pkexec's 126) returns the panel to its prompt without an error.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { Driver, Session } from './webdriver.mjs';
import { until } from './x11.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, 'VELMARO_BINARY must be set');
const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '../../..');
const { startFakeGateway } = await import(join(root, 'frontend/e2e/fake-gateway/index.mjs'));

const home = mkdtempSync(join(tmpdir(), 'velmaro-gwinstall-'));
const bin = join(home, 'bin');
const gate = join(home, 'pkexec-go');
const pkexecMode = join(home, 'pkexec-mode');
const opened = join(home, 'xdg-open.log');

function writeExecutable(path, text) {
  writeFileSync(path, text);
  chmodSync(path, 0o755);
}

// The installer: asks the running fake gateway to serve the first free port of 3001-3011.
function installerScript(fakeUrl) {
  return (
    '#!/bin/sh\n' +
    '[ "$1" = install ] || exit 2\n' +
    `exec '${process.execPath}' -e "fetch('${fakeUrl}/__test/probe-port', { method: 'POST' })` +
    `.then((r) => process.exit(r.ok ? 0 : 1), () => process.exit(1))"\n`
  );
}

// The installer's download: its body waits half-way until the test lets it go, so the page's
// download view can be seen; the signature comes whole.
function installerServer(file, signature) {
  let release = null;
  let hold = true;
  const server = createServer((req, res) => {
    if (req.url === '/dl/installs/quorvel-gateway-linux.sig') {
      res.writeHead(200, { 'content-length': signature.length }).end(signature);
    } else if (req.url === '/dl/installs/quorvel-gateway-linux') {
      res.writeHead(200, { 'content-length': file.length });
      const half = Math.floor(file.length / 2);
      res.write(file.subarray(0, half));
      const rest = () => res.end(file.subarray(half));
      if (hold) release = rest;
      else rest();
    } else {
      res.writeHead(404).end();
    }
  });
  return {
    server,
    release() {
      hold = false;
      if (release) release();
      release = null;
    },
    get holding() {
      return release !== null;
    },
  };
}

describe('installing the default gateway from the login screen', () => {
  let fake;
  let downloads;
  let driver;
  let session;

  before(async () => {
    fake = await startFakeGateway();
    mkdirSync(bin, { recursive: true });
    // pkexec: "126" in the mode file is a dismissed prompt; otherwise it waits for the test's
    // go-ahead and runs the program, as an authorised prompt does.
    writeExecutable(
      join(bin, 'pkexec'),
      `#!/bin/sh\n[ "$(cat '${pkexecMode}' 2>/dev/null)" = 126 ] && exit 126\n` +
        `while [ ! -e '${gate}' ]; do sleep 0.1; done\nexec "$@"\n`,
    );
    // No user units on this computer, and no browser: a guide page would be recorded.
    writeExecutable(join(bin, 'systemctl'), '#!/bin/sh\nexit 1\n');
    writeExecutable(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${opened}'\n`);

    const installer = Buffer.from(installerScript(fake.url));
    const installerFile = join(home, 'installer');
    writeFileSync(installerFile, installer);
    execFileSync('openssl', [
      'pkeyutl',
      '-sign',
      '-rawin',
      '-inkey',
      join(root, 'tests/fixtures/installer-test-key.pem'),
      '-in',
      installerFile,
      '-out',
      `${installerFile}.sig`,
    ]);
    downloads = installerServer(installer, readFileSync(`${installerFile}.sig`));
    await new Promise((r) => downloads.server.listen(0, '127.0.0.1', r));

    driver = await Driver.start({
      LOCALAPPDATA: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      PATH: `${bin}:${process.env.PATH}`,
      ENGINE_DOWNLOAD_BASE_URL: 'http://127.0.0.1:9',
      // A Chinese desktop: the first start takes the system's language.
      LANGUAGE: 'zh_CN',
      LC_ALL: 'zh_CN.UTF-8',
    });
    session = await Session.open(driver, BIN);
    await session.nameWindows(60000);
  });

  after(async () => {
    if (session) await session.close();
    if (driver) await driver.stop();
    if (downloads) downloads.server.close();
    if (fake) {
      await fetch(`${fake.url}/__test/probe-port`, { method: 'DELETE' }).catch(() => {});
      await fake.close();
    }
  });

  const view = () =>
    session.exec(() => {
      const p = document.querySelector('[data-panel="gatewayInstall"]');
      return p ? p.getAttribute('data-view') : null;
    });
  const untilView = (name, ms = 60000) =>
    until(async () => (await view()) === name, `the "${name}" view`, ms);
  const clickButton = (text) =>
    session.exec((t) => {
      const b = [...document.querySelectorAll('[data-panel] button')].find(
        (e) => e.textContent === t,
      );
      b.click();
      return Boolean(b);
    }, text);
  const pointDownloadsHere = () =>
    session.exec((base) => {
      window.__QUORVEL_CONFIG__.DOWNLOAD_BASE_URL = base;
    }, `http://127.0.0.1:${downloads.server.address().port}/dl`);

  test('"未检测到默认网关" → downloading → installing → "✅ 默认网关安装成功！"', async () => {
    await untilView('prompt');
    assert.equal(
      await session.exec(() => document.querySelector('[data-panel] h2').textContent),
      '未检测到默认网关',
    );
    await pointDownloadsHere();
    await clickButton('安装默认网关');
    await untilView('downloading');
    await until(() => downloads.holding, 'the download under way');
    downloads.release();
    await untilView('installing');
    writeFileSync(gate, '');
    await untilView('success', 90000);
    assert.equal(
      await session.exec(() => document.querySelector('[data-panel] h2').textContent),
      '✅ 默认网关安装成功！',
    );
    assert.ok(existsSync(join(home, 'Velmaro/installers/gateway-installer.exe')));
    assert.equal(existsSync(opened), false, 'no guide page');
  });

  test('a dismissed administrator prompt returns to the prompt without an error', async () => {
    await fetch(`${fake.url}/__test/probe-port`, { method: 'DELETE' });
    writeFileSync(pkexecMode, '126');
    // The old page also goes back to the prompt once the gateway has left the port: the steps
    // below must wait for the reloaded page, not act on the old one before it goes.
    await session.exec(() => {
      window.__beforeReload = true;
      location.reload();
    });
    await until(
      async () => await session.exec(() => window.__beforeReload !== true).catch(() => false),
      'the reloaded page',
    );
    await untilView('prompt');
    await pointDownloadsHere();
    await clickButton('安装默认网关');
    // The download goes through at once now; the run is refused, which the page logs.
    const logFile = join(home, 'Velmaro/logs/desktop.log');
    await until(
      () => readFileSync(logFile, 'utf8').includes('用户取消了管理员授权，网关安装未执行'),
      'the declined run in the log',
      60000,
    );
    await untilView('prompt');
    assert.equal(
      await session.exec(() => document.querySelector('[data-panel] h2').textContent),
      '未检测到默认网关',
    );
    assert.equal(await session.exec(() => document.querySelector('[role="alert"]')), null);
    assert.equal(existsSync(opened), false, 'no guide page');
  });
});
