// The gateway's side of a remote desktop session, played by a chromium page through the fake
// gateway's rd: bridge: a real RTCPeerConnection that answers the offer, sends H.264 (Annex B)
// access units in the video envelope on the "video" channel, records the "input" channel's
// messages and answers its pings. Shared by the browser suite, the desktop suite and the
// latency benchmark; all of them run inside the private network of private-net.sh.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const PRIVATE_NET = path.join(
  path.dirname(fileURLToPath(import.meta.url)),
  'private-net.sh',
);

/** Chromium switches for a peer page (with the harness's own). */
export const PEER_CHROMIUM_ARGS = [
  // Host candidates as addresses, not mDNS names (there is no mDNS responder here).
  '--disable-features=WebRtcHideLocalIpsWithMdns',
  // The peer page keeps encoding while another page is in front.
  '--disable-background-timer-throttling',
  '--disable-renderer-backgrounding',
  '--disable-backgrounding-occluded-windows',
];

/** A headless chromium for peer pages (and app pages beside them). */
export async function launchPeerBrowser() {
  const { chromium } = await import('playwright-core');
  const { CHROMIUM, CHROMIUM_ARGS } = await import('./harness.mjs');
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [...CHROMIUM_ARGS, ...PEER_CHROMIUM_ARGS],
  });
}

/**
 * Re-runs this script inside the private network (see private-net.sh) unless it already runs
 * there; the outer process ends with the inner one's status (77: not allowed here, skipped).
 */
export async function enterPrivateNetwork(scriptUrl) {
  if (process.env.VELMARO_RD_NETNS === '1') return;
  const { spawnSync } = await import('node:child_process');
  const run = spawnSync(PRIVATE_NET, [process.execPath, fileURLToPath(scriptUrl)], {
    stdio: 'inherit',
  });
  if (run.error) console.log(`FAIL cannot make a network namespace: ${run.error.message}`);
  process.exit(run.status ?? 1);
}

/** The peers' own address inside the private network. */
export const PEER_ADDRESS = '192.0.2.1';

/**
 * Drops every packet to the peers' address until `releaseLink` (the link "goes down"; the test's
 * own loopback traffic on 127.0.0.1 still flows). Both peers share the address, so their
 * traffic runs over `lo`: a shaping class there with no rate to speak of and a one-packet queue.
 */
export function holdLink() {
  const tc = (...args) => execFileSync('tc', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  tc('qdisc', 'add', 'dev', 'lo', 'root', 'handle', '1:', 'htb', 'default', '1', 'r2q', '1000');
  tc('class', 'add', 'dev', 'lo', 'parent', '1:', 'classid', '1:1', 'htb', 'rate', '10gbit');
  tc(
    ...['class', 'add', 'dev', 'lo', 'parent', '1:', 'classid', '1:2', 'htb'],
    ...['rate', '8bit', 'ceil', '8bit', 'burst', '1', 'cburst', '1', 'quantum', '1500'],
  );
  tc('qdisc', 'add', 'dev', 'lo', 'parent', '1:2', 'handle', '2:', 'pfifo', 'limit', '1');
  tc(
    ...['filter', 'add', 'dev', 'lo', 'parent', '1:', 'protocol', 'ip', 'prio', '1'],
    ...['u32', 'match', 'ip', 'dst', `${PEER_ADDRESS}/32`, 'flowid', '1:2'],
  );
}

/** Lets the peers' packets through again; what the hold queued is dropped. */
export function releaseLink() {
  execFileSync('tc', ['qdisc', 'del', 'dev', 'lo', 'root'], { stdio: 'ignore' });
}

/**
 * Opens a peer page of `context` at `pageUrl` (any loopback page: a secure origin for WebCodecs)
 * and starts `peerMain` there. Answers `{page, state(), run(fn, arg)}`; `state()` is a copy of
 * the page's `window.__peer` record.
 */
export async function startPeerPage(context, pageUrl, options, errors = []) {
  const page = await context.newPage();
  page.on('pageerror', (e) => errors.push(`peer: ${e.message}`));
  await page.goto(pageUrl);
  await page.evaluate(peerMain, options);
  return {
    page,
    errors,
    state: () =>
      page.evaluate(() =>
        JSON.parse(
          JSON.stringify(window.__peer, (k, v) =>
            k === 'sentAt' || k === 'recording' ? undefined : v,
          ),
        ),
      ),
    set: (values) => page.evaluate((v) => Object.assign(window.__peer, v), values),
  };
}

/**
 * What is wrong with the input messages a peer got from a click in the middle of a picture of
 * `width` × `height` and the key A, or null: a move to the middle, then the left button down and
 * up, then A (remote key 71) down and up, in this order.
 */
export function clickAndKeyProblem(inputs, width, height) {
  const seen = inputs.map((m) => JSON.stringify(m));
  const middle = (m) =>
    m.t === 'move' && Math.abs(m.x - width / 2) <= 1 && Math.abs(m.y - height / 2) <= 1;
  if (!inputs.some(middle)) return `no move to the middle: ${seen.join(' ')}`;
  const order = [
    { t: 'button', button: 'left', down: true },
    { t: 'button', button: 'left', down: false },
    { t: 'key', code: 71, down: true },
    { t: 'key', code: 71, down: false },
  ].map((m) => seen.indexOf(JSON.stringify(m)));
  const inOrder = order.every((i, k) => i >= 0 && (k === 0 || i > order[k - 1]));
  return inOrder ? null : `click and key out of order or missing: ${seen.join(' ')}`;
}

/** The 16 bytes that mark a benchmark frame's tag (an H.264 user-data SEI message). */
export const FRAME_TAG = 'VelmaroFrameTag!';

/**
 * Runs inside the peer page. `options`: bridgeUrl; width, height; aheadMs (the peer's clock
 * ahead of the page's); keyEvery (frames); bitrate; fps; codec (the encoder's: a level that
 * allows the size); recorded: when set, `__peer.record(n)`
 * encodes n frames once, and every session sends that same recording in a loop, each frame
 * tagged with its sequence number and its send time kept in `__peer.sentAt`.
 */
function peerMain({
  bridgeUrl,
  width,
  height,
  aheadMs = 0,
  keyEvery = 10,
  bitrate = 400_000,
  fps = 30,
  codec = 'avc1.42E01E',
  recorded = false,
  tag = '',
}) {
  const peer = {
    requests: [],
    inputs: [],
    byes: [],
    errors: [],
    framesSent: 0,
    sendErrors: 0,
    /** The sequence number of the next frame. */
    nextSeq: 0,
    hold: false,
    reject: null,
    /** The picture stops (the link stays up) until the next session request. */
    paused: false,
    recording: [],
    sentAt: {},
  };
  window.__peer = peer;
  const serverNow = () => Date.now() + aheadMs;
  const ws = new WebSocket(bridgeUrl);
  let clientId = null;
  let session = null; // { id, pc, queue, timer, encoder }
  const send = (type, payload) => ws.send(JSON.stringify({ clientId, message: { type, payload } }));
  peer.send = send;
  peer.accept = () => send('rd:session-accept', { sessionId: session.id, iceServers: [] });

  const stop = () => {
    if (!session) return;
    clearInterval(session.timer);
    if (session.encoder && session.encoder.state !== 'closed') session.encoder.close();
    session.pc?.close();
    session.pc = null;
  };

  let seq = 0;
  /** One access unit in the envelope; false when the channel cannot take it now. */
  const sendFrame = (channel, unit, key) => {
    if (peer.paused || channel.readyState !== 'open' || channel.bufferedAmount >= 1_000_000) {
      return false;
    }
    const bytes = new Uint8Array(12 + unit.byteLength);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, seq, true);
    view.setUint8(4, key ? 1 : 0);
    view.setUint32(8, serverNow() >>> 0, true);
    bytes.set(unit, 12);
    try {
      peer.sentAt[seq] = Date.now();
      channel.send(bytes.buffer);
    } catch (e) {
      // Refused (too large for the other side, say): the frame is gone, the page sees a gap.
      delete peer.sentAt[seq];
      peer.nextSeq = ++seq;
      peer.sendErrors++;
      if (peer.errors.length < 10) peer.errors.push(String(e));
      return true;
    }
    peer.nextSeq = ++seq;
    peer.framesSent++;
    return true;
  };

  // A user-data SEI message carrying the frame's sequence number, put before the picture's
  // first slice where decoders take and ignore it.
  const tagged = (unit, n) => {
    const text = tag + n.toString(16).padStart(8, '0');
    const sei = new Uint8Array([
      0,
      0,
      0,
      1,
      0x06,
      0x05,
      text.length,
      ...[...text].map((c) => c.charCodeAt(0)),
      0x80,
    ]);
    let at = -1;
    for (let i = 0; i + 3 < unit.length; i++) {
      if (unit[i] === 0 && unit[i + 1] === 0 && unit[i + 2] === 1) {
        const type = unit[i + 3] & 0x1f;
        if (type === 1 || type === 5) {
          at = i > 0 && unit[i - 1] === 0 ? i - 1 : i;
          break;
        }
      }
    }
    if (at < 0) return unit;
    const out = new Uint8Array(unit.length + sei.length);
    out.set(unit.subarray(0, at));
    out.set(sei, at);
    out.set(unit.subarray(at), at + sei.length);
    return out;
  };

  const newEncoder = (output, realtime) => {
    const encoder = new VideoEncoder({ output, error: (e) => peer.errors.push(String(e)) });
    encoder.configure({
      codec,
      width,
      height,
      avc: { format: 'annexb' },
      latencyMode: realtime ? 'realtime' : 'quality',
      // The recording holds its rate so the benchmark's stream is the size it names.
      ...(realtime ? {} : { bitrateMode: 'constant' }),
      framerate: fps,
      bitrate,
    });
    return encoder;
  };

  let canvas = new OffscreenCanvas(width, height);
  let g = canvas.getContext('2d');
  /** A blue desk with a window moving across it; with `busy`, a patch of noise moves too. */
  const paint = (n, busy) => {
    g.fillStyle = 'rgb(30, 90, 200)';
    g.fillRect(0, 0, width, height);
    if (busy) {
      const w = Math.floor(width / 3);
      const h = Math.floor(height / 3);
      const noise = g.createImageData(w, h);
      const words = new Uint32Array(noise.data.buffer);
      for (let i = 0; i < words.length; i++) words[i] = (Math.random() * 0xffffff) | 0xff000000;
      g.putImageData(noise, (n * 7) % (width - w), height / 3);
    }
    g.fillStyle = 'rgb(240, 240, 240)';
    g.fillRect(20 + ((n * 4) % (width - 120)), 40, 100, 70);
    g.fillStyle = 'rgb(20, 20, 20)';
    g.fillRect(0, height - 24, width, 24);
    g.fillStyle = 'rgb(250, 250, 250)';
    g.font = '14px sans-serif';
    g.fillText(`frame ${n}`, 8, height - 8);
    return new VideoFrame(canvas, { timestamp: Math.round((n * 1e6) / fps) });
  };

  /**
   * Encodes `count` busy frames once, for every later session (which then sends them in a
   * loop); answers their sizes. `other` may give another width, height, bitrate, keyEvery and
   * codec for the recording.
   */
  peer.record = async (count, other = {}) => {
    if (other.width) {
      width = other.width;
      height = other.height;
      canvas = new OffscreenCanvas(width, height);
      g = canvas.getContext('2d');
    }
    if (other.bitrate) bitrate = other.bitrate;
    if (other.keyEvery) keyEvery = other.keyEvery;
    if (other.codec) codec = other.codec;
    recorded = true;
    const units = [];
    const encoder = newEncoder((chunk) => {
      const unit = new Uint8Array(chunk.byteLength);
      chunk.copyTo(unit);
      units.push({ unit, key: chunk.type === 'key' });
    }, false);
    for (let n = 0; n < count; n++) {
      const frame = paint(n, true);
      encoder.encode(frame, { keyFrame: n % keyEvery === 0 });
      frame.close();
      if (encoder.encodeQueueSize > 8) await new Promise((r) => setTimeout(r, 5));
    }
    await encoder.flush();
    encoder.close();
    peer.recording = units;
    const bytes = units.reduce((sum, u) => sum + u.unit.byteLength, 0);
    const keys = units.filter((u) => u.key).map((u) => u.unit.byteLength);
    return {
      frames: units.length,
      bytes,
      largestKey: Math.max(...keys),
      smallestKey: Math.min(...keys),
      keys: keys.length,
    };
  };

  /**
   * Pauses the stream and sends one key frame of `w` × `h`, noise over as much of it as keeps the
   * access unit at most `most` bytes (far over 64 KiB, as a large screen's key frames are);
   * answers its size in bytes, or 0 when refused.
   */
  peer.sendLargeKeyFrame = async (w, h, most = 256 * 1024) => {
    peer.paused = true;
    const encodeKey = async (share) => {
      let unit = null;
      const encoder = new VideoEncoder({
        output: (chunk) => {
          unit = new Uint8Array(chunk.byteLength);
          chunk.copyTo(unit);
        },
        error: (e) => peer.errors.push(String(e)),
      });
      encoder.configure({
        codec: 'avc1.42E01F',
        width: w,
        height: h,
        avc: { format: 'annexb' },
        bitrate: 20_000_000,
      });
      const big = new OffscreenCanvas(w, h);
      const context = big.getContext('2d');
      context.fillStyle = 'rgb(30, 90, 200)';
      context.fillRect(0, 0, w, h);
      const noiseHeight = Math.max(16, Math.floor(h * share));
      const noise = new ImageData(w, noiseHeight);
      const words = new Uint32Array(noise.data.buffer);
      for (let i = 0; i < words.length; i++) words[i] = (Math.random() * 0xffffff) | 0xff000000;
      context.putImageData(noise, 0, 0);
      const frame = new VideoFrame(big, { timestamp: 0 });
      encoder.encode(frame, { keyFrame: true });
      frame.close();
      await encoder.flush();
      encoder.close();
      return unit;
    };
    let unit = await encodeKey(1);
    for (let share = 0.8; unit.byteLength > most && share > 0.05; share *= 0.7) {
      unit = await encodeKey(share);
    }
    const sentBefore = peer.framesSent;
    peer.paused = false;
    sendFrame(session.video, unit, true);
    peer.paused = true;
    return peer.framesSent > sentBefore ? unit.byteLength : 0;
  };

  function startVideo(channel) {
    session.video = channel;
    if (recorded) {
      let i = 0;
      session.timer = setInterval(() => {
        const { unit, key } = peer.recording[i % peer.recording.length];
        if (sendFrame(channel, tagged(unit, seq), key)) i++;
      }, 1000 / fps);
      return;
    }
    let n = 0;
    const encoder = newEncoder((chunk) => {
      const unit = new Uint8Array(chunk.byteLength);
      chunk.copyTo(unit);
      // A frame not sent leaves a gap, so the page waits for the next key frame.
      if (!sendFrame(channel, unit, chunk.type === 'key')) peer.nextSeq = ++seq;
    }, true);
    session.encoder = encoder;
    session.timer = setInterval(() => {
      const frame = paint(n, false);
      if (encoder.encodeQueueSize < 4) encoder.encode(frame, { keyFrame: n % keyEvery === 0 });
      frame.close();
      n++;
    }, 1000 / fps);
  }

  ws.onmessage = async (event) => {
    const { clientId: from, message } = JSON.parse(event.data);
    const payload = message.payload ?? {};
    if (message.type === 'rd:session-request') {
      clientId = from;
      stop();
      session = { id: payload.sessionId, pc: null, queue: [] };
      peer.requests.push(payload);
      peer.paused = false;
      if (peer.reject) send('rd:session-reject', { sessionId: session.id, ...peer.reject });
      else if (!peer.hold) peer.accept();
    } else if (message.type === 'rd:offer') {
      if (!session || payload.sessionId !== session.id) return;
      stop();
      const pc = new RTCPeerConnection({ iceServers: [] });
      session.pc = pc;
      pc.onicecandidate = (e) => {
        if (!e.candidate) return;
        send('rd:candidate', {
          sessionId: session.id,
          candidate: e.candidate.candidate,
          sdpMid: e.candidate.sdpMid,
          sdpMLineIndex: e.candidate.sdpMLineIndex,
        });
      };
      pc.ondatachannel = ({ channel }) => {
        if (channel.label === 'video') {
          channel.binaryType = 'arraybuffer';
          channel.onopen = () => startVideo(channel);
        }
        if (channel.label === 'input') {
          channel.onmessage = (e) => {
            const input = JSON.parse(e.data);
            if (input.t === 'ping') {
              channel.send(JSON.stringify({ t: 'pong', ts: input.ts, srv: serverNow() }));
            } else {
              peer.inputs.push(input);
            }
          };
        }
      };
      await pc.setRemoteDescription({ type: 'offer', sdp: payload.sdp });
      const answer = await pc.createAnswer();
      await pc.setLocalDescription(answer);
      send('rd:answer', { sessionId: session.id, sdp: answer.sdp });
      for (const c of session.queue.splice(0)) await pc.addIceCandidate(c);
    } else if (message.type === 'rd:candidate') {
      if (!session || payload.sessionId !== session.id) return;
      const c = {
        candidate: payload.candidate,
        sdpMid: payload.sdpMid,
        sdpMLineIndex: payload.sdpMLineIndex,
      };
      if (session.pc?.remoteDescription) await session.pc.addIceCandidate(c);
      else session.queue.push(c);
    } else if (message.type === 'rd:bye') {
      peer.byes.push(payload);
      stop();
    }
  };
  return new Promise((resolve, reject) => {
    ws.onopen = () => resolve(true);
    ws.onerror = () => reject(new Error('bridge socket failed'));
  });
}
