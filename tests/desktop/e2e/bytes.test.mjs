// Raw-bytes answers: handed to the page by the program's web process extension when it sits
// beside the program (so they arrive even when the page may fetch nothing), fetched from the app
// scheme when it does not; byte-exact either way. The extension's function is visible to no page
// script: not the app's own, not a frame's, not an outside page's.
import assert from 'node:assert/strict';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createHash, randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { withProgram } from './program.mjs';

const BIN = process.env.VELMARO_BINARY;
assert.ok(BIN, 'VELMARO_BINARY must be set');

// The program copied alone into an empty folder: WebKit finds no extension there.
function bareCopy() {
  const dir = mkdtempSync(join(tmpdir(), 'velmaro-noext-'));
  copyFileSync(BIN, join(dir, 'velmaro'));
  return join(dir, 'velmaro');
}

// The program with its main page's bridge in place.
const withMainPage = (binary, fn) =>
  withProgram(binary, async (session, home) => {
    await session.until(() => session.exec(() => !!window.__VELMARO__), 'the page bridge');
    return fn(session, home);
  });

for (const { name, binary, noFetch } of [
  {
    name: 'from the web extension, with fetches forbidden',
    binary: () => BIN,
    noFetch: true,
  },
  {
    name: 'by a fetch without the extension',
    binary: bareCopy,
    noFetch: false,
  },
]) {
  test(`a 12 MiB answer arrives byte-exact ${name}`, async () => {
    const bytes = randomBytes(12 * 1024 * 1024);
    const program = binary();
    const r = await withMainPage(program, (session, home) => {
      const file = join(home, 'blob.bin');
      writeFileSync(file, bytes);
      return session.run(
        async (path, noFetch) => {
          if (noFetch) {
            const csp = document.createElement('meta');
            csp.httpEquiv = 'Content-Security-Policy';
            csp.content = "connect-src 'none'";
            document.head.append(csp);
          }
          const b = await window.__VELMARO__.core.invoke('fv_read_binary', {
            path,
          });
          const digest = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', b)));
          // The page owns its buffer and may write to it.
          const view = new Uint8Array(b);
          view[0] ^= 0xff;
          return {
            isBuffer: b instanceof ArrayBuffer,
            length: b.byteLength,
            digest,
            written: view[0],
          };
        },
        file,
        noFetch,
      );
    }).finally(() => {
      if (program !== BIN) rmSync(dirname(program), { recursive: true, force: true });
    });
    assert.deepEqual(r, {
      ok: {
        isBuffer: true,
        length: bytes.length,
        digest: Array.from(createHash('sha256').update(bytes).digest()),
        written: bytes[0] ^ 0xff,
      },
    });
  });
}

test('the extension function reaches no page script, frame or outside page', async () => {
  const site = createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end('<!doctype html><title>outside</title><p id="outside">outside page</p>');
  });
  await new Promise((r) => site.listen(0, '127.0.0.1', r));
  try {
    await withMainPage(BIN, async (session) => {
      const seen = () => session.exec(() => '__velmaroTakeBytes' in window);
      assert.equal(await seen(), false);
      const inFrame = await session.run(
        () =>
          new Promise((resolve) => {
            const frame = document.createElement('iframe');
            frame.onload = () => resolve('__velmaroTakeBytes' in frame.contentWindow);
            frame.src = window.location.origin + '/';
            document.body.append(frame);
          }),
      );
      assert.deepEqual(inFrame, { ok: false });

      const outside = `http://127.0.0.1:${site.address().port}/`;
      await session.exec((u) => {
        window.location.href = u;
      }, outside);
      await session.until(
        () => session.exec(() => !!document.getElementById('outside')),
        'the outside page',
      );
      assert.equal(await seen(), false);
    });
  } finally {
    site.close();
  }
});
