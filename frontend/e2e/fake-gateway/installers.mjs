// Installer downloads of the fake gateway: files registered by the test (given bytes or a
// generated body of a given size) served at `GET /installers/<name>` with their detached
// signatures at `<name>.sig`, optionally without a length, cut off or stalled part-way.
import { createHash } from 'node:crypto';

const PIECE = 1024 * 1024;

/** `size` bytes of a fixed pseudo-random pattern (no run of equal bytes a server might squeeze). */
function generated(size) {
  const block = Buffer.alloc(64 * 1024);
  let x = 0x2545f491;
  for (let i = 0; i < block.length; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    block[i] = x >>> 24;
  }
  const out = Buffer.allocUnsafe(size);
  for (let at = 0; at < size; at += block.length) block.copy(out, at, 0, size - at);
  return out;
}

export function createInstallers() {
  const files = new Map();
  let waiting = [];

  function release() {
    const n = waiting.length;
    for (const go of waiting) go();
    waiting = [];
    return n;
  }

  /** Registers (or replaces) a file; answers its path, size and SHA-256. */
  function register(b) {
    if (!b.name || /[/\\]/.test(b.name)) throw new Error('an installer needs a plain name');
    const data = b.base64 !== undefined ? Buffer.from(b.base64, 'base64') : generated(b.size ?? 0);
    files.set(b.name, {
      data,
      signature: b.signatureBase64 !== undefined ? Buffer.from(b.signatureBase64, 'base64') : null,
      contentLength: b.contentLength !== false,
      cutAfter: b.cutAfter,
      stallAfter: b.stallAfter,
    });
    return {
      path: `/installers/${b.name}`,
      size: data.length,
      sha256: createHash('sha256').update(data).digest('hex'),
    };
  }

  /** Writes `data` in pieces, waiting whenever the socket's buffer is full. */
  async function send(res, data) {
    for (let at = 0; at < data.length && !res.destroyed; at += PIECE) {
      if (!res.write(data.subarray(at, at + PIECE)))
        await new Promise((go) => {
          const done = () => {
            res.off('drain', done);
            res.off('close', done);
            go();
          };
          res.on('drain', done);
          res.on('close', done);
        });
    }
  }

  /** Serves `GET /installers/<name>` (and `.sig`) into `res`; false when there is no such file. */
  async function serve(name, res) {
    const signatureOf = name.endsWith('.sig') ? files.get(name.slice(0, -4)) : null;
    if (signatureOf?.signature) {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      res.end(signatureOf.signature);
      return true;
    }
    const file = files.get(name);
    if (!file) return false;
    res.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      ...(file.contentLength ? { 'Content-Length': file.data.length } : {}),
    });
    let from = 0;
    if (file.stallAfter !== undefined) {
      await send(res, file.data.subarray(0, file.stallAfter));
      await new Promise((go) => waiting.push(go));
      from = file.stallAfter;
    }
    if (file.cutAfter !== undefined) {
      await send(res, file.data.subarray(from, file.cutAfter));
      // The bytes so far reach the client, then the connection drops.
      res.write(Buffer.alloc(0), () => res.socket?.destroy());
      return true;
    }
    await send(res, file.data.subarray(from));
    res.end();
    return true;
  }

  return {
    register,
    serve,
    release,
    stalled: () => waiting.length,
    clear: () => (files.clear(), release()),
  };
}
