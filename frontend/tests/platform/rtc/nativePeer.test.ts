import { describe, expect, it, vi } from 'vitest';
import { installNativePeer } from '../../../src/platform/rtc/install';
import { nativePeerClasses, readFrames, TOO_LARGE } from '../../../src/platform/rtc/nativePeer';
import { RdPeerSession, type RdPeerCallbacks } from '../../../src/screens/remote/peer';

type Json = Record<string, unknown>;

/** A stand-in for the program's rtc_* commands and rtc:// events, recording every call. */
class StandIn {
  calls: Array<[string, Json]> = [];
  private handlers = new Map<string, Array<(e: { payload: unknown }) => void>>();
  /** Answers per command; a missing one answers null. */
  answers: Record<string, (args: Json) => unknown> = {
    rtc_peer_create: () => ({ peer: 7 }),
    rtc_channel_create: (a) => ({ channel: a.label === 'input' ? 1 : 2 }),
    rtc_create_offer: () => ({ type: 'offer', sdp: 'v=0 offer' }),
    rtc_channel_send: () => ({ bufferedAmount: 0 }),
    rtc_take: () => frames(false, []),
  };

  invoke = (cmd: string, args?: unknown): Promise<unknown> => {
    const a = (args ?? {}) as Json;
    this.calls.push([cmd, a]);
    try {
      return Promise.resolve(this.answers[cmd]?.(a) ?? null);
    } catch (error) {
      return Promise.reject(error);
    }
  };

  listen = (event: string, handler: (e: { payload: unknown }) => void) => {
    const list = this.handlers.get(event) ?? [];
    list.push(handler);
    this.handlers.set(event, list);
    return Promise.resolve(() => undefined);
  };

  emit(event: string, payload: Json): void {
    for (const h of this.handlers.get(`rtc://${event}`) ?? [])
      h({ payload: { peer: 7, ...payload } });
  }

  named(cmd: string): Json[] {
    return this.calls.filter(([c]) => c === cmd).map(([, a]) => a);
  }
}

/** An rtc_take answer, as the program frames it. */
function frames(more: boolean, messages: Array<[number, string | Uint8Array]>): ArrayBuffer {
  const parts: number[] = [more ? 1 : 0];
  for (const [channel, data] of messages) {
    const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : data;
    const head = new DataView(new ArrayBuffer(9));
    head.setUint32(0, channel, true);
    head.setUint8(4, typeof data === 'string' ? 1 : 0);
    head.setUint32(5, bytes.length, true);
    parts.push(...new Uint8Array(head.buffer), ...bytes);
  }
  return new Uint8Array(parts).buffer;
}

const settle = () => new Promise((r) => setTimeout(r, 0));

function callbacks(): RdPeerCallbacks & { log: unknown[][] } {
  const log: unknown[][] = [];
  return {
    log,
    onCandidate: (c) => log.push(['candidate', c.candidate, c.sdpMid, c.sdpMLineIndex]),
    onVideoMessage: (d) => log.push(['video', Array.from(new Uint8Array(d))]),
    onInputMessage: (t) => log.push(['input', t]),
    onInputOpen: () => log.push(['open']),
    onConnectionState: (s) => log.push(['connection', s]),
    onIceConnectionState: (s) => log.push(['ice', s]),
  };
}

async function connectedSession(native: StandIn) {
  const { RTCPeerConnection } = nativePeerClasses(native.invoke, native.listen);
  const cb = callbacks();
  const servers = [{ urls: 'stun:127.0.0.1:3478' }];
  const session = new RdPeerSession(
    servers,
    cb,
    RTCPeerConnection as unknown as typeof globalThis.RTCPeerConnection,
  );
  const sdp = await session.createOffer();
  for (const channel of [1, 2])
    native.emit('channel', { channel, readyState: 'open', bufferedAmount: 0 });
  return { session, cb, sdp };
}

describe('the native peer behind the page', () => {
  it('is installed only in the desktop program, in the top frame, where the webview has none', () => {
    const bridge = (nativePeer: boolean) => ({
      features: { nativePeer },
      core: { invoke: vi.fn() },
      event: { listen: vi.fn() },
    });
    const cases: Array<[string, Json, boolean]> = [
      ['desktop program with the native peer', { __VELMARO__: bridge(true) }, true],
      ['switched off', { __VELMARO__: bridge(false) }, false],
      ['a plain browser', {}, false],
      ['a frame', { __VELMARO__: bridge(true), top: {} }, false],
      [
        'the webview has its own',
        { __VELMARO__: bridge(true), RTCPeerConnection: function Own() {} },
        false,
      ],
    ];
    for (const [name, props, installed] of cases) {
      const win = { ...props } as Json;
      if (!('top' in win)) win.top = win;
      const had = win.RTCPeerConnection;
      expect(installNativePeer(win as unknown as Window), name).toBe(installed);
      if (installed) expect(typeof win.RTCPeerConnection, name).toBe('function');
      else expect(win.RTCPeerConnection, name).toBe(had);
    }
  });

  it("carries the remote desktop page's negotiation, states and messages in order", async () => {
    const native = new StandIn();
    const { session, cb, sdp } = await connectedSession(native);
    expect(sdp).toBe('v=0 offer');
    expect(native.calls.map(([c]) => c)).toEqual([
      'rtc_peer_create',
      'rtc_add_transceiver',
      'rtc_channel_create',
      'rtc_channel_create',
      'rtc_create_offer',
      'rtc_set_local_description',
    ]);
    expect(native.calls[0][1]).toEqual({
      iceServers: [{ urls: 'stun:127.0.0.1:3478', username: undefined, credential: undefined }],
    });
    expect(native.calls[1][1]).toEqual({ peer: 7, kind: 'video', direction: 'recvonly' });
    expect(native.calls[2][1]).toEqual({ peer: 7, label: 'input', ordered: true });
    expect(native.calls[3][1]).toEqual({
      peer: 7,
      label: 'video',
      ordered: false,
      maxRetransmits: 0,
    });
    expect(native.calls[5][1]).toEqual({ peer: 7, type: 'offer', sdp: 'v=0 offer' });

    await session.handleAnswer('v=0 answer');
    expect(session.hasRemoteDescription).toBe(true);
    await session.addIceCandidate('candidate:1 1 udp 9 127.0.0.1 5000 typ host', '0', 0);
    expect(native.named('rtc_add_ice_candidate')).toEqual([
      {
        peer: 7,
        candidate: 'candidate:1 1 udp 9 127.0.0.1 5000 typ host',
        sdpMid: '0',
        sdpMLineIndex: 0,
      },
    ]);

    native.emit('candidate', {
      candidate: 'candidate:2 1 udp 9 127.0.0.1 6000 typ host',
      sdpMid: '0',
      sdpMLineIndex: 0,
    });
    native.emit('candidate', { candidate: '', sdpMid: null, sdpMLineIndex: null });
    const states = {
      signalingState: 'stable',
      iceGatheringState: 'complete',
      iceConnectionState: 'checking',
      connectionState: 'connecting',
    };
    native.emit('state', states);
    native.emit('state', {
      ...states,
      iceConnectionState: 'connected',
      connectionState: 'connected',
    });
    native.emit('state', {
      ...states,
      iceConnectionState: 'connected',
      connectionState: 'connected',
    });
    expect(session.connected).toBe(true);
    expect(session.inputOpen).toBe(true);

    native.answers.rtc_take = () =>
      frames(false, [
        [2, new Uint8Array([0, 1, 255])],
        [1, '{"t":"pong"}'],
      ]);
    native.emit('data', {});
    await settle();
    await settle();
    expect(cb.log).toEqual([
      ['open'],
      ['candidate', 'candidate:2 1 udp 9 127.0.0.1 6000 typ host', '0', 0],
      ['ice', 'checking'],
      ['connection', 'connecting'],
      ['ice', 'connected'],
      ['connection', 'connected'],
      ['video', [0, 1, 255]],
      ['input', '{"t":"pong"}'],
    ]);

    // Sends made while one is on its way go as one batch after it, in the page's order.
    let release: (v: unknown) => void = () => undefined;
    native.answers.rtc_channel_send = () => new Promise((r) => (release = r));
    for (const n of [1, 2, 3]) expect(session.sendInput(`m${n}`)).toBe(true);
    await settle();
    release({ bufferedAmount: 0 });
    await settle();
    await settle();
    native.answers.rtc_channel_send = () => ({ bufferedAmount: 0 });
    expect(native.named('rtc_channel_send')).toEqual([
      { peer: 7, channel: 1, messages: [{ text: 'm1' }] },
      { peer: 7, channel: 1, messages: [{ text: 'm2' }, { text: 'm3' }] },
    ]);

    session.close();
    await settle();
    expect(native.named('rtc_peer_close')).toEqual([{ peer: 7 }]);
    expect(session.sendInput('late')).toBe(false);
  });

  it('takes again when messages arrive while a take is on its way, and while more wait', async () => {
    const native = new StandIn();
    const { cb } = await connectedSession(native);
    const answers = [
      frames(false, [[1, 'a']]),
      frames(true, [[1, 'b']]),
      frames(false, [[1, 'c']]),
    ];
    let release: () => void = () => undefined;
    const gate = new Promise<void>((r) => (release = r));
    native.answers.rtc_take = () => gate.then(() => answers.shift() ?? frames(false, []));
    native.emit('data', {});
    native.emit('data', {}); // arrives while the first take is out
    release();
    for (let i = 0; i < 10; i++) await settle();
    expect(cb.log.filter(([k]) => k === 'input')).toEqual([
      ['input', 'a'],
      ['input', 'b'],
      ['input', 'c'],
    ]);
    expect(native.named('rtc_take')).toHaveLength(3);
  });

  it('reports a refused send as an error and closes the channel; counts what is buffered', async () => {
    const native = new StandIn();
    const { RTCPeerConnection } = nativePeerClasses(native.invoke, native.listen);
    const pc = new RTCPeerConnection();
    const channel = pc.createDataChannel('video', { ordered: false, maxRetransmits: 0 });
    channel.bufferedAmountLowThreshold = 10;
    const seen: string[] = [];
    for (const type of ['open', 'error', 'close', 'bufferedamountlow'])
      channel.addEventListener(type, () => seen.push(type));
    expect(() => channel.send('early')).toThrow(/not "open"/);
    await settle();
    native.emit('channel', { channel: 2, readyState: 'open', bufferedAmount: 0 });
    native.answers.rtc_channel_send = () => ({ bufferedAmount: 100 });
    channel.send(new Uint8Array([1, 2, 3]));
    expect(channel.bufferedAmount).toBe(3);
    await settle();
    await settle();
    expect(native.named('rtc_channel_send')[0].messages).toEqual([{ base64: 'AQID' }]);
    expect(channel.bufferedAmount).toBe(100);
    native.emit('buffered', { channel: 2, bufferedAmount: 4 });
    expect(channel.bufferedAmount).toBe(4);
    native.answers.rtc_channel_send = () => {
      throw "the data channel's send buffer is full";
    };
    channel.send(new ArrayBuffer(8));
    await settle();
    await settle();
    expect(seen).toEqual(['open', 'bufferedamountlow', 'error', 'close']);
    expect(channel.readyState).toBe('closed');
    expect(() => channel.send('x')).toThrow();
  });

  it.each([
    ['advertises 256 KiB', 'a=max-message-size:262144\r\n', 262144],
    ['advertises no limit of its own', 'a=max-message-size:0\r\n', 262144],
    ['advertises more than the program sends', 'a=max-message-size:1073741823\r\n', 262144],
    ['advertises none', '', 65536],
  ])(
    'refuses at send() what the remote does not take when it %s, and the channel stays open',
    async (_name, line, most) => {
      const native = new StandIn();
      const { RTCPeerConnection } = nativePeerClasses(native.invoke, native.listen);
      const pc = new RTCPeerConnection();
      const channel = pc.createDataChannel('input');
      await pc.setRemoteDescription({
        type: 'answer',
        sdp: `v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=max-message-size:1\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=sctp-port:5000\r\n${line}`,
      });
      expect(pc.sctp?.maxMessageSize).toBe(most);
      native.emit('channel', { channel: 1, readyState: 'open', bufferedAmount: 0 });
      expect(() => channel.send(new Uint8Array(most + 1))).toThrow(TypeError);
      expect(() => channel.send('x'.repeat(most + 1))).toThrow(TOO_LARGE);
      channel.send(new Uint8Array(most));
      expect(channel.readyState).toBe('open');
      await settle();
      await settle();
      expect(native.named('rtc_channel_send')).toHaveLength(1);
    },
  );

  it('hands the statistics to the page as a report it reads the link from', async () => {
    const native = new StandIn();
    native.answers.rtc_get_stats = () => [
      { id: 't', type: 'transport', selectedCandidatePairId: 'p' },
      { id: 'p', type: 'candidate-pair', localCandidateId: 'l', remoteCandidateId: 'r' },
      { id: 'l', type: 'local-candidate', candidateType: 'host' },
      { id: 'r', type: 'remote-candidate', candidateType: 'relay' },
    ];
    const { session } = await connectedSession(native);
    const info = await session.getConnectionInfo();
    expect(info).toMatchObject({ connType: 'relay', localType: 'host', remoteType: 'relay' });
  });

  it.each([
    ['empty', new ArrayBuffer(0), { more: false, frames: [] }],
    [
      'text and binary, more waiting',
      frames(true, [
        [1, 'hé'],
        [2, new Uint8Array([9])],
      ]),
      {
        more: true,
        frames: [
          { channel: 1, data: 'hé' },
          { channel: 2, data: new Uint8Array([9]).buffer },
        ],
      },
    ],
    [
      'a cut-off message is left out',
      frames(false, [
        [1, 'whole'],
        [2, 'cut'],
      ]).slice(0, -1),
      {
        more: false,
        frames: [{ channel: 1, data: 'whole' }],
      },
    ],
  ])('reads a take: %s', (_name, buffer, want) => {
    expect(readFrames(buffer)).toEqual(want);
  });
});
