// PowerPoint records for the tests: headers and bodies, and one structured slide list.
import { buildCompoundFile, concat, latin1, utf16 } from './compoundFile';

/** A record: header (version, instance, type, length) and body. */
export function rec(type: number, body: Uint8Array | Uint8Array[], instance = 0, version?: number) {
  const data = Array.isArray(body) ? concat(body) : body;
  const head = new DataView(new ArrayBuffer(8));
  head.setUint16(0, (instance << 4) | (version ?? (Array.isArray(body) ? 0xf : 0)), true);
  head.setUint16(2, type, true);
  head.setUint32(4, data.length, true);
  return concat([new Uint8Array(head.buffer), data]);
}
const u32 = (v: number) => new Uint8Array(new Uint32Array([v]).buffer);
export const persist = () => rec(1011, new Uint8Array(20));
export const header = (type: number) => rec(3999, u32(type));
export const chars = (text: string) => rec(4000, utf16(text));
export const bytes8 = (text: string) => rec(4008, latin1(text));
export const pad = (n: number) => rec(0x1234, new Uint8Array(n));

export const ppt = (stream: Uint8Array, name = 'PowerPoint Document') =>
  buildCompoundFile([
    { name, data: concat([stream, new Uint8Array(Math.max(0, 64 - stream.length))]) },
  ]);

export const STRUCTURED = concat([
  // The masters' list (instance 1) comes first and is not the slides'.
  rec(1000, [
    rec(4080, [persist(), header(0), chars('单击此处编辑母版标题样式')], 1),
    rec(0x0ff0 + 0 /* slide list */, [
      persist(),
      header(0),
      chars('Quarterly review'),
      header(1),
      chars('Revenue up\rCosts down\x0bnow'),
      persist(),
      persist(),
      header(0),
      bytes8('Caf\xe9 \xa9 2026'),
      chars('unlabelled body'),
    ]),
  ]),
]);
