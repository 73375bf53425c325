// How received data-channel messages should reach the page from the native peer, measured in
// the real program (WebKitGTK): a message of a 720p frame's size (33 KB) handed over
//   - as raw bytes: a small event says messages wait, and one command answers them as an
//     ArrayBuffer (the way the program does it: rtc://data, then rtc_take), or
//   - inside an event, as base64 text in its JSON payload.
// The event's trip is timed as the page emitting it to itself; the upload of its payload (a
// command with the same argument) is timed apart and taken off. Run under an X display
// (run-rtc-transport.sh).
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { withProgram } from '../tests/desktop/e2e/program.mjs';

const BIN = process.env.VELMARO_BINARY;
const SIZE = 33000;
const ROUNDS = Number(process.env.ROUNDS ?? 200);
const file = join(mkdtempSync(join(tmpdir(), 'velmaro-rtc-bench-')), 'frame.bin');
writeFileSync(file, Buffer.alloc(SIZE, 7));

await withProgram(BIN, async (session) => {
  await session.until(() => session.exec(() => !!window.__VELMARO__), 'the page bridge');
  const { ok: r } = await session.run(
    async (path, size, rounds) => {
      const { core, event } = window.__VELMARO__;
      const b64 = btoa(String.fromCharCode(...new Uint8Array(size).fill(7)));
      const p50 = async (fn) => {
        const t = [];
        for (let i = 0; i < rounds; i++) {
          const s = performance.now();
          await fn();
          t.push(performance.now() - s);
        }
        t.sort((a, b) => a - b);
        return t[Math.floor(t.length / 2)];
      };
      let waiting = null;
      await event.listen('bench-ev', (e) => {
        const text = e.payload;
        const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
        waiting?.(bytes);
      });
      const viaEvent = (payload) =>
        new Promise((res) => {
          waiting = res;
          event.emit('bench-ev', payload);
        });
      const out = {};
      out.notifyEvent = await p50(() => viaEvent(''));
      out.rawAnswer = await p50(() => core.invoke('fv_read_binary', { path }));
      out.smallCommand = await p50(() => core.invoke('rtc_peer_count'));
      out.eventWith33k = await p50(() => viaEvent(b64));
      out.upload33k = await p50(() =>
        core
          .invoke('rtc_channel_send', { peer: 999999, channel: 1, messages: [{ base64: b64 }] })
          .catch(() => null),
      );
      return out;
    },
    file,
    SIZE,
    ROUNDS,
  );
  const ms = (v) => `${v.toFixed(2)} ms`;
  const raw = r.notifyEvent + r.rawAnswer;
  const inEvent = r.eventWith33k - (r.upload33k - r.smallCommand);
  console.log(`one 33 KB message to the page, p50 of ${ROUNDS}:`);
  console.log(`  raw bytes (notifying event + command answering bytes): ${ms(raw)}`);
  console.log(`    notifying event ${ms(r.notifyEvent)}, bytes answer ${ms(r.rawAnswer)}`);
  console.log(`  base64 inside the event: ${ms(inEvent)}`);
  console.log(`    event round trip ${ms(r.eventWith33k)} less its upload ${ms(r.upload33k - r.smallCommand)}`);
  console.log(`  ratio (event / raw): ${(inEvent / raw).toFixed(2)}`);
});
