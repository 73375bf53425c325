// The program's own update in the real program, signed in to the fake gateway, which announces a
// newer version and serves its installer: the download lands in $TMPDIR with the served bytes and
// its signature, a connection cut half-way leaves no file and shows the error, an installer
// whose signature does not verify is refused in the install dialog and never runs, and a signed
// one (test key) runs with the update arguments while the program ends with exit code 0.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  chmodSync,
  existsSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { chineseSeed, openChat } from './chatapp.mjs';
import { until } from './x11.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, 'VELMARO_BINARY must be set');
const root = join(dirname(fileURLToPath(import.meta.url)), '../../..');
const MiB = 1024 * 1024;

const work = mkdtempSync(join(tmpdir(), 'velmaro-update-'));
const temp = mkdtempSync(join(work, 'tmp-'));
const status = join(work, 'status');
const marker = join(work, 'installer-ran');

// The installer: records its arguments.
const installer = Buffer.from(`#!/bin/sh\nprintf '%s ' "$@" > '${marker}'\n`);

function signature(key) {
  const file = join(work, 'to-sign');
  writeFileSync(file, installer);
  execFileSync('openssl', [
    'pkeyutl',
    '-sign',
    '-rawin',
    '-inkey',
    join(root, 'tests/fixtures', key),
    '-in',
    file,
    '-out',
    `${file}.sig`,
  ]);
  return readFileSync(`${file}.sig`).toString('base64');
}

const updateFiles = () => readdirSync(temp).filter((n) => n.startsWith('quorvel_Update_'));

describe("the program's own update", () => {
  let app;

  before(async () => {
    // The program runs under a wrapper that records how it ended.
    const wrapper = join(work, 'velmaro-wrapper');
    writeFileSync(wrapper, `#!/bin/sh\n"${BIN}" "$@"\necho $? > "${status}"\n`);
    chmodSync(wrapper, 0o755);
    const seed = chineseSeed();
    seed.version = {
      desktop: '1.2.2',
      gateway: '2.0.0',
      latestGateway: '2.0.0',
      updateContent: ['更快的下载'],
      downloadUrl: '/installers/quorvel-setup.exe',
    };
    app = await openChat({
      prefix: 'velmaro-update-home-',
      seed,
      hash: '#/home',
      ready: '[data-dialog="desktopUpdate"]',
      env: { TMPDIR: temp },
      binary: wrapper,
    });
  });

  after(async () => {
    await app?.close();
  });

  const serve = (file) =>
    app.control('POST', '/__test/installers', {
      name: 'quorvel-setup.exe',
      ...file,
    });
  const dialogText = (name) =>
    app.session.exec(
      (n) => document.querySelector(`[data-dialog="${n}"]`)?.textContent ?? null,
      name,
    );
  const alertIn = (name) =>
    app.session.exec(
      (n) => document.querySelector(`[data-dialog="${n}"] [role="alert"]`)?.textContent ?? null,
      name,
    );
  const press = (name, label) =>
    app.session.exec(
      (n, l) => {
        const b = [...document.querySelectorAll(`[data-dialog="${n}"] button`)].find(
          (e) => e.textContent === l,
        );
        if (b) b.click();
        return Boolean(b);
      },
      name,
      label,
    );
  // Asks again, as after the next page load, and waits for the offer.
  const offerAgain = async () => {
    await app.session.exec(() => location.reload());
    await until(() => dialogText('desktopUpdate'), 'the update dialog again', 60000);
  };

  test('a connection cut half-way leaves no file and shows the error', async () => {
    await serve({
      size: 8 * MiB,
      cutAfter: 4 * MiB,
      signatureBase64: signature('installer-test-key.pem'),
    });
    assert.ok(await press('desktopUpdate', '立即更新'));
    const error = await until(() => alertIn('desktopUpdate'), 'the download error', 120000);
    assert.match(error, /^下载中断: /);
    assert.deepEqual(updateFiles(), []);
    // The same button tries again.
    assert.equal(await dialogText('install'), null);
  });

  test('64 MiB arrive with progress, byte for byte, with the signature beside them', async () => {
    const served = await serve({
      size: 64 * MiB,
      stallAfter: 32 * MiB,
      signatureBase64: Buffer.alloc(64, 7).toString('base64'),
    });
    assert.ok(await press('desktopUpdate', '立即更新'));
    // The line is read once the download waits at the stall point, so it shows a download in
    // progress, not one that has just started.
    await until(
      async () => (await app.control('GET', '/__test/installers/stalled')).stalled === 1,
      'the download at the stall point',
      120000,
    );
    const line = await until(
      () =>
        app.session.exec(
          () => document.querySelector('[data-testid="download-progress"]')?.textContent ?? null,
        ),
      'the progress line',
      120000,
    );
    assert.match(line, /^下载中 \d+% \(\d+\.\d\d MB \/ 64\.00 MB\)$/);
    const released = await app.control('POST', '/__test/installers/release', {});
    assert.equal(released.released, 1);
    await until(() => dialogText('install'), 'the install dialog', 120000);
    const files = updateFiles().sort();
    assert.equal(files.length, 2, files.join(', '));
    assert.match(files[0], /^quorvel_Update_\d{13}\.exe$/);
    assert.equal(files[1], `${files[0]}.sig`);
    const bytes = readFileSync(join(temp, files[0]));
    assert.equal(createHash('sha256').update(bytes).digest('hex'), served.sha256);
  });

  test('an installer whose signature does not verify is refused and never runs', async () => {
    await serve({
      base64: installer.toString('base64'),
      signatureBase64: signature('installer-other-key.pem'),
    });
    await offerAgain();
    assert.ok(await press('desktopUpdate', '立即更新'));
    await until(() => dialogText('install'), 'the install dialog', 120000);
    assert.ok(await press('install', '立即安装'));
    const error = await until(() => alertIn('install'), 'the refusal', 60000);
    assert.match(error, /^安装器签名校验失败: /);
    assert.equal(existsSync(marker), false);
    assert.equal(existsSync(status), false, 'the program runs on');
  });

  test('a signed installer runs with the update arguments and the program ends with 0', async () => {
    await serve({
      base64: installer.toString('base64'),
      signatureBase64: signature('installer-test-key.pem'),
    });
    await offerAgain();
    assert.ok(await press('desktopUpdate', '立即更新'));
    await until(() => dialogText('install'), 'the install dialog', 120000);
    assert.ok(await press('install', '立即安装'));
    await until(() => existsSync(marker), 'the installer run', 60000);
    assert.equal(readFileSync(marker, 'utf8'), '/P /UPDATE /R ');
    await until(
      () => existsSync(status) && readFileSync(status, 'utf8').trim() !== '',
      'the program to end',
      60000,
    );
    assert.equal(readFileSync(status, 'utf8').trim(), '0');
  });
});
