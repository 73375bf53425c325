// Draws the application mark (an indigo rounded square with a light "V") into the PNG files
// the pages use and into the desktop notifications' icon (icons/notification-icon.ico, six
// PNG-compressed images). Run once after changing the drawing: node scripts/make-icons.mjs
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

function crc32(buf) {
  let c = ~0;
  for (const b of buf) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

function mark(n) {
  const rows = [];
  const r = n * 0.22;
  for (let y = 0; y < n; y++) {
    const row = Buffer.alloc(1 + n * 4);
    for (let x = 0; x < n; x++) {
      const dx = Math.max(r - x, x - (n - 1 - r), 0);
      const dy = Math.max(r - y, y - (n - 1 - r), 0);
      if (Math.hypot(dx, dy) > r) continue;
      const t = (y - n * 0.25) / (n * 0.5);
      const w = n * 0.06;
      const left = n * 0.25 + t * n * 0.25;
      const right = n * 0.75 - t * n * 0.25;
      const inV = t >= 0 && t <= 1 && (Math.abs(x - left) <= w || Math.abs(x - right) <= w);
      const o = 1 + x * 4;
      row[o] = inV ? 0xfb : 0x4f;
      row[o + 1] = inV ? 0xfb : 0x46;
      row[o + 2] = inV ? 0xff : 0xe5;
      row[o + 3] = 0xff;
    }
    rows.push(row);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(n, 0);
  ihdr.writeUInt32BE(n, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.concat(rows), { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const out = new URL('../public/app-icons/', import.meta.url);
writeFileSync(new URL('icon-boot.png', out), mark(128));
writeFileSync(new URL('icon.png', out), mark(512));

// An ICO file whose images are stored as PNG, in the order given.
function ico(sizes) {
  const images = sizes.map((n) => mark(n));
  const header = Buffer.alloc(6 + 16 * sizes.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(sizes.length, 4);
  let offset = header.length;
  sizes.forEach((n, i) => {
    const e = 6 + 16 * i;
    header[e] = n >= 256 ? 0 : n;
    header[e + 1] = n >= 256 ? 0 : n;
    header.writeUInt16LE(1, e + 4);
    header.writeUInt16LE(32, e + 6);
    header.writeUInt32LE(images[i].length, e + 8);
    header.writeUInt32LE(offset, e + 12);
    offset += images[i].length;
  });
  return Buffer.concat([header, ...images]);
}

writeFileSync(
  new URL('../../icons/notification-icon.ico', import.meta.url),
  ico([32, 16, 24, 48, 64, 256]),
);
