import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { WebCodecsRenderer } from '../../../src/screens/remote/renderer';

class FakeChunk {
  readonly type: string;
  readonly timestamp: number;
  readonly data: Uint8Array;
  constructor(init: { type: string; timestamp: number; data: Uint8Array }) {
    this.type = init.type;
    this.timestamp = init.timestamp;
    this.data = init.data;
  }
}

/** A decoder that records chunks; `supported` answers the configuration question. */
function fakeDecoderClass(supported: boolean | 'throws') {
  const instances: FakeDecoder[] = [];
  class FakeDecoder {
    state: 'unconfigured' | 'configured' | 'closed' = 'unconfigured';
    decodeQueueSize = 0;
    chunks: FakeChunk[] = [];
    configured: VideoDecoderConfig[] = [];
    get configureCalls() {
      return this.configured.length;
    }
    constructor(readonly init: { output: (frame: unknown) => void; error: (e: Error) => void }) {
      instances.push(this);
    }
    static async isConfigSupported(config: VideoDecoderConfig) {
      if (supported === 'throws') throw new Error('cannot tell');
      return { supported, config };
    }
    configure(config: VideoDecoderConfig) {
      this.configured.push(config);
      this.state = 'configured';
    }
    decode(chunk: FakeChunk) {
      this.chunks.push(chunk);
    }
    close() {
      this.state = 'closed';
    }
  }
  return { Decoder: FakeDecoder as unknown as typeof VideoDecoder, instances };
}

function fakeCanvas() {
  const ctx = { drawImage: vi.fn(), clearRect: vi.fn() };
  return { width: 0, height: 0, getContext: () => ctx, ctx } as unknown as HTMLCanvasElement & {
    ctx: typeof ctx;
  };
}

/** One envelope: sequence, flags (bit 0 = key), sender time, then the access unit. */
function frame(seq: number, key: boolean, payload = [0, 0, 0, 1, 0x65], senderMs = 0) {
  const bytes = new Uint8Array(12 + payload.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, seq, true);
  view.setUint8(4, key ? 1 : 0);
  view.setUint32(8, senderMs >>> 0, true);
  bytes.set(payload, 12);
  return bytes.buffer;
}

async function configured(supported: boolean | 'throws' = true, now = () => 0) {
  const { Decoder, instances } = fakeDecoderClass(supported);
  const canvas = fakeCanvas();
  const renderer = new WebCodecsRenderer(canvas, { decoder: Decoder, now });
  renderer.handleMessage(frame(0, true)); // creates the decoder; configured once answered
  await vi.waitFor(() => expect(instances[0]?.state).not.toBe('unconfigured'));
  const decoder = () => instances.at(-1)!;
  const types = () => decoder().chunks.map((c) => c.type);
  return { renderer, canvas, decoder, types, instances };
}

beforeEach(() => {
  vi.stubGlobal('EncodedVideoChunk', FakeChunk);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('WebCodecsRenderer', () => {
  it('ignores 12 bytes without counting, decodes a 13-byte key frame', async () => {
    const { renderer, decoder } = await configured();
    const received = renderer.receivedFrames;
    renderer.handleMessage(new Uint8Array(12).buffer);
    expect(renderer.receivedFrames).toBe(received);
    renderer.handleMessage(frame(1, true, [0x42]));
    expect(renderer.receivedFrames).toBe(received + 1);
    expect(decoder().chunks).toHaveLength(1);
    expect(decoder().chunks[0]).toMatchObject({ type: 'key', timestamp: 0 });
    expect([...decoder().chunks[0].data]).toEqual([0x42]);
  });

  it('configures "avc1.42E01E" optimised for latency', async () => {
    const { decoder } = await configured(true);
    expect(decoder().configured).toEqual([{ codec: 'avc1.42E01E', optimizeForLatency: true }]);
  });

  it('an unsupported configuration never configures and never decodes', async () => {
    const { Decoder, instances } = fakeDecoderClass(false);
    const renderer = new WebCodecsRenderer(fakeCanvas(), { decoder: Decoder });
    renderer.handleMessage(frame(0, true));
    await new Promise((r) => setTimeout(r, 0));
    renderer.handleMessage(frame(1, true));
    expect(instances[0].configureCalls).toBe(0);
    expect(instances[0].chunks).toEqual([]);
    expect(renderer.droppedFrames).toBe(0);
  });

  it('configures anyway when the support question fails', async () => {
    const { decoder } = await configured('throws');
    expect(decoder().configureCalls).toBe(1);
  });

  it('a sequence gap drops delta frames until a key frame', async () => {
    const { renderer, types } = await configured();
    renderer.handleMessage(frame(1, true));
    renderer.handleMessage(frame(2, false));
    renderer.handleMessage(frame(4, false)); // gap
    renderer.handleMessage(frame(5, false));
    renderer.handleMessage(frame(6, true));
    renderer.handleMessage(frame(7, false));
    expect(types()).toEqual(['key', 'delta', 'key', 'delta']);
    expect(renderer.droppedFrames).toBe(2);
  });

  it('after dropping a delta frame under backlog it waits for a key frame', async () => {
    const { renderer, decoder, types } = await configured();
    renderer.handleMessage(frame(1, true));
    decoder().decodeQueueSize = 3;
    renderer.handleMessage(frame(2, false)); // backlog: dropped
    decoder().decodeQueueSize = 0;
    renderer.handleMessage(frame(3, false)); // would reference the dropped one
    renderer.handleMessage(frame(4, true));
    renderer.handleMessage(frame(5, false));
    expect(types()).toEqual(['key', 'key', 'delta']);
    expect(renderer.droppedFrames).toBe(2);
  });

  it('a decode error waits for a key frame with a new decoder', async () => {
    const { renderer, decoder, types, instances } = await configured();
    renderer.handleMessage(frame(1, true));
    decoder().init.error(new Error('bad bitstream'));
    decoder().state = 'closed';
    renderer.handleMessage(frame(2, false));
    expect(renderer.droppedFrames).toBe(1);
    renderer.handleMessage(frame(3, true)); // a new decoder is made; configured asynchronously
    await vi.waitFor(() => expect(instances).toHaveLength(2));
    await vi.waitFor(() => expect(instances[1].state).toBe('configured'));
    renderer.handleMessage(frame(4, true));
    expect(types()).toEqual(['key']);
  });

  it('draws each frame at its size and releases it', async () => {
    const { renderer, canvas, decoder } = await configured();
    const close = vi.fn();
    decoder().init.output({ displayWidth: 64, displayHeight: 48, close });
    expect([canvas.width, canvas.height]).toEqual([64, 48]);
    expect(canvas.ctx.drawImage).toHaveBeenCalledTimes(1);
    expect(close).toHaveBeenCalled();
    expect(renderer.decodedFrames).toBe(1);
    renderer.reset();
    expect(renderer.decodedFrames).toBe(0);
    expect(decoder().state).toBe('closed');
    expect(canvas.ctx.clearRect).toHaveBeenCalled();
  });

  it.each([
    ['plain delay', 1_000_100, 0, [1_000_000], 100],
    ['sender clock 5000 ms ahead, offset known', 1_000_100, 5000, [1_005_000], 100],
    ['local clock wrapped past 2^32 since the frame was sent', 2 ** 32 + 30, 0, [2 ** 32 - 20], 50],
    ['sender clock wrapped, offset carries it back', 2 ** 32 - 100, 5000, [4900], 0],
    ['60000 ms is refused', 1_060_000, 0, [1_000_000], -1],
    ['a frame from the future is refused', 1_000_000, 0, [1_000_500], -1],
    ['smoothing: 0.9 old + 0.1 new', 2_000_000, 0, [1_999_900, 1_999_800], 110],
  ])('latency: %s', async (_name, now, offset, senderTimes, expected) => {
    const { Decoder } = fakeDecoderClass(true);
    const renderer = new WebCodecsRenderer(fakeCanvas(), { decoder: Decoder, now: () => now });
    renderer.setClockOffset(offset);
    senderTimes.forEach((ms, i) => renderer.handleMessage(frame(i, true, [1], ms % 2 ** 32)));
    expect(renderer.latencyMs).toBeCloseTo(expected, 6);
  });
});
