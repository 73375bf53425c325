// Remote desktop frame latency: the real program's page receiving through the native peer
// connection against chromium's page receiving with its own WebRTC, one after the other in the
// same private network, from the same chromium peer page sending the same encoded stream (720p,
// 30 frames a second, a key frame every second, encoded once at 8 Mbit/s before the clock runs
// and sent in a loop). Each frame carries its sequence number in a user-data SEI message; the
// latency of a frame is from just before the peer's `send` to the moment the page's decoder hands
// it to the renderer (both clocks are this machine's). A frame sent and never decoded is dropped.
// Goals: the program's median at most 1.5 times chromium's, its 95th percentile at most twice
// chromium's, and no frame dropped. The key frames are over 64 KiB at this rate.
//
// Run through bench/run-rtc.sh (inside frontend/e2e/private-net.sh, Xvfb and openbox);
// VELMARO_BINARY, VELMARO_XTOOL and VELMARO_FRONTEND_DIST name the build.
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const e2e = join(root, 'frontend/e2e');
const { openChat, chineseSeed } = await import(join(root, 'tests/desktop/e2e/chatapp.mjs'));
const { until, sleep } = await import(join(root, 'tests/desktop/e2e/x11.mjs'));
const { FRAME_TAG, launchPeerBrowser, startPeerPage } = await import(join(e2e, 'rd-peer.mjs'));
const { distDir, serveStatic } = await import(join(e2e, 'harness.mjs'));

if (process.env.VELMARO_RD_NETNS !== '1') {
  console.error('run me through bench/run-rtc.sh (a private network namespace)');
  process.exit(2);
}

const WIDTH = 1280;
const HEIGHT = 720;
const FPS = 30;
// RTC_BENCH_MBPS: another rate for the stream.
const BITRATE = Number(process.env.RTC_BENCH_MBPS ?? 8) * 1_000_000;
const RECORDED_FRAMES = 150;
const WARM_MS = 3000;
const MEASURE_MS = Number(process.env.RTC_BENCH_SECONDS ?? 20) * 1000;

/**
 * Runs in a receiving page: notes for every tagged chunk the page decodes the moment its
 * picture leaves the decoder (the renderer draws it at once). Calling it again starts afresh.
 */
function installFrameClock(tag) {
  if (window.__frameClock) {
    window.__frameClock.decoded = [];
    window.__frameClock.arrived = [];
    return true;
  }
  const clock = { decoded: [], arrived: [], pending: new Map() };
  window.__frameClock = clock;
  const marker = Array.from(tag, (c) => c.charCodeAt(0));
  const readTag = (bytes) => {
    const end = Math.min(bytes.length - marker.length - 8, 4096);
    for (let i = 0; i < end; i++) {
      let k = 0;
      while (k < marker.length && bytes[i + k] === marker[k]) k++;
      if (k === marker.length) {
        const at = i + marker.length;
        return parseInt(String.fromCharCode(...bytes.subarray(at, at + 8)), 16);
      }
    }
    return null;
  };
  const decode = VideoDecoder.prototype.decode;
  VideoDecoder.prototype.decode = function (chunk) {
    const bytes = new Uint8Array(chunk.byteLength);
    chunk.copyTo(bytes);
    const seq = readTag(bytes);
    if (seq !== null) {
      clock.pending.set(chunk.timestamp, seq);
      clock.arrived.push([seq, Date.now()]);
    }
    return decode.call(this, chunk);
  };
  const draw = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (image, ...rest) {
    if (image instanceof VideoFrame) {
      const seq = clock.pending.get(image.timestamp);
      if (seq !== undefined) {
        clock.pending.delete(image.timestamp);
        clock.decoded.push([seq, Date.now()]);
      }
    }
    return draw.call(this, image, ...rest);
  };
  return true;
}

/** UDP datagrams this network namespace dropped for want of socket buffer so far. */
function udpBufferDrops() {
  const lines = readFileSync('/proc/net/snmp', 'utf8')
    .split('\n')
    .filter((l) => l.startsWith('Udp:'));
  const [names, values] = lines.map((l) => l.trim().split(/\s+/));
  return Number(values[names.indexOf('RcvbufErrors')]);
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

/** One receiver's run: connect, warm up, measure, disconnect. */
async function measure(name, receiver, peer) {
  await receiver.run(installFrameClock, FRAME_TAG);
  await receiver.connect();
  await sleep(WARM_MS);
  await receiver.run(installFrameClock, FRAME_TAG);
  const udpDropsBefore = udpBufferDrops();
  const firstSeq = (await peer.page.evaluate(() => window.__peer.nextSeq)) + 2;
  await sleep(MEASURE_MS);
  const lastSeq = (await peer.page.evaluate(() => window.__peer.nextSeq)) - FPS; // a second's grace
  await sleep(1000);
  const decoded = new Map(await receiver.run(() => window.__frameClock.decoded));
  const arrived = new Map(await receiver.run(() => window.__frameClock.arrived));
  const sentAt = await peer.page.evaluate(
    ({ from, to }) => {
      const out = [];
      for (let seq = from; seq <= to; seq++) out.push([seq, window.__peer.sentAt[seq]]);
      return out;
    },
    { from: firstSeq, to: lastSeq },
  );
  await receiver.disconnect();
  const latencies = [];
  const transport = [];
  let dropped = 0;
  let lost = 0;
  for (const [seq, sent] of sentAt) {
    const at = decoded.get(seq);
    const came = arrived.get(seq);
    if (came === undefined) lost++;
    else transport.push(came - sent);
    if (at === undefined || sent === undefined) dropped++;
    else latencies.push(at - sent);
  }
  latencies.sort((a, b) => a - b);
  transport.sort((a, b) => a - b);
  const result = {
    name,
    frames: sentAt.length,
    dropped,
    p50: percentile(latencies, 50),
    p95: percentile(latencies, 95),
    max: latencies.at(-1),
    neverDecoding: lost,
    udpBufferDrops: udpBufferDrops() - udpDropsBefore,
    toDecoderP50: percentile(transport, 50),
  };
  console.log(
    `${name.padEnd(26)} frames=${result.frames} dropped=${dropped} ` +
      `p50=${result.p50} ms p95=${result.p95} ms max=${result.max} ms ` +
      `(to the decoder: p50=${result.toDecoderP50} ms; never handed to it: ${lost}; ` +
      `UDP datagrams dropped for want of buffer: ${result.udpBufferDrops})`,
  );
  return result;
}

const app = await openChat({
  prefix: 'velmaro-rtc-bench-',
  seed: chineseSeed(),
  hash: '#/remote-desktop',
  ready: '[data-testid="rd-connect"]',
});
const browser = await launchPeerBrowser();
const site = mkdtempSync(join(tmpdir(), 'velmaro-rtc-bench-site-'));
let server;
try {
  const bridgeUrl = `${app.fake.url.replace('http', 'ws')}/__test/rd`;
  const peerContext = await browser.newContext();
  const peer = await startPeerPage(peerContext, `${app.fake.url}/health`, {
    bridgeUrl,
    width: WIDTH,
    height: HEIGHT,
    fps: FPS,
    keyEvery: FPS,
    bitrate: BITRATE,
    // Level 3.1, the least that holds 720p; the page's decoder takes it as it does level 3.0.
    codec: 'avc1.42E01F',
    recorded: true,
    tag: FRAME_TAG,
  });
  const recording = await peer.page.evaluate((n) => window.__peer.record(n), RECORDED_FRAMES);
  const mbps = (recording.bytes * 8) / (recording.frames / FPS) / 1e6;
  console.log(
    `stream: ${recording.frames} frames ${WIDTH}x${HEIGHT} at ${FPS} fps, ${mbps.toFixed(2)} Mbit/s, ` +
      `key frames ${recording.smallestKey}–${recording.largestKey} bytes`,
  );

  const text = (id) =>
    app.session.exec(
      (sel) => document.querySelector(sel)?.textContent ?? '',
      `[data-testid="${id}"]`,
    );
  const program = {
    run: async (fn, ...args) => {
      const answer = await app.session.run(fn, ...args);
      if ('rejected' in answer) throw new Error(answer.rejected);
      return answer.ok;
    },
    connect: async () => {
      await until(
        () =>
          app.session.exec(() => !document.querySelector('[data-testid="rd-connect"]').disabled),
        'connect enabled',
      );
      await app.click('[data-testid="rd-connect"]');
      await until(async () => (await text('rd-badge')) === '已连接', '已连接 in the program');
    },
    disconnect: async () => {
      await app.click('[data-testid="rd-disconnect"]');
      await until(async () => (await text('rd-badge')) === '未连接', '未连接 in the program');
    },
  };

  // Chromium's page: the built front end against the same fake gateway, signed in as the same user.
  cpSync(distDir(), site, { recursive: true });
  writeFileSync(
    join(site, 'config.js'),
    `window.__QUORVEL_CONFIG__ = { GATEWAY_URL: '${app.fake.url}', RELAY_URL: '${app.fake.relayUrl}' };\n`,
  );
  server = await serveStatic(site);
  const t = await app.control('POST', '/__test/tokens/issue', {
    expInSec: 3600,
  });
  const appContext = await browser.newContext({
    viewport: { width: 1400, height: 900 },
  });
  await appContext.addInitScript(
    ({ token, origin }) => {
      if (location.origin !== origin || sessionStorage.getItem('__seeded')) return;
      localStorage.setItem('quorvel.language', 'zh-CN');
      localStorage.setItem('quorvel:token', token);
      sessionStorage.setItem('__seeded', '1');
    },
    {
      token: JSON.stringify({
        accessToken: t.accessToken,
        refreshToken: t.refreshToken,
      }),
      origin: server.url,
    },
  );
  const page = await appContext.newPage();
  await page.goto(`${server.url}/#/remote-desktop`);
  const badge = (value) =>
    page.locator('[data-testid="rd-badge"]', { hasText: value }).waitFor({ timeout: 60_000 });
  const chromiumPage = {
    run: (fn, arg) => page.evaluate(fn, arg),
    connect: async () => {
      await page.locator('[data-testid="rd-connect"]:not([disabled])').click({ timeout: 60_000 });
      await badge('已连接');
    },
    disconnect: async () => {
      await page.locator('[data-testid="rd-disconnect"]').click();
      await badge('未连接');
    },
  };

  const load = () => loadavg()[0].toFixed(1);
  console.log(`machine: ${cpus().length} cores, load average ${load()} before the runs`);
  const own = await measure('chromium (its own WebRTC)', chromiumPage, peer);
  const native = await measure('program (native peer)', program, peer);
  console.log(`load average ${load()} after the runs`);
  const ratio = native.p50 / own.p50;
  const ratio95 = native.p95 / own.p95;
  console.log(`p50 ratio program/chromium: ${ratio.toFixed(2)} (goal ≤ 1.5)`);
  console.log(`p95 ratio program/chromium: ${ratio95.toFixed(2)} (goal ≤ 2)`);
  console.log(
    `dropped at ${mbps.toFixed(1)} Mbit/s: program ${native.dropped}, chromium ${own.dropped} (goal 0)`,
  );
  const { errors, sendErrors } = await peer.state();
  if (sendErrors) console.log(`frames the peer could not send: ${sendErrors}`);
  for (const e of new Set(errors)) console.log(`peer error: ${e}`);
  process.exitCode = ratio <= 1.5 && ratio95 <= 2 && native.dropped === 0 ? 0 : 1;
} finally {
  await browser.close();
  await server?.close();
  await app.close();
  rmSync(site, { recursive: true, force: true });
}
