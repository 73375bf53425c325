// Turns the "video" data channel's messages into pictures: each message is a small envelope
// around one H.264 access unit (Annex B). Frames that cannot be decoded cleanly (a sequence gap,
// a decoder error, a frame dropped under backlog) make the renderer wait for the next key frame,
// since every delta frame references the ones before it.
import { createLogger } from '../../logging';

const log = createLogger('RemoteDesktop');

export const RD_CODEC = 'avc1.42E01E';
/** Bytes before the access unit: sequence (4), flags (1), unused (3), sender time (4). */
export const RD_HEADER_BYTES = 12;
const WRAP = 2 ** 32;
const MAX_LATENCY_MS = 60_000;
const FRAME_US = 33_333;
/** Frames waiting in the decoder beyond which delta frames are dropped. */
const MAX_BACKLOG = 2;

type DecoderCtor = typeof VideoDecoder;

export interface RendererOptions {
  /** The decoder class; the browser's own by default. */
  decoder?: DecoderCtor | null;
  now?: () => number;
}

export class WebCodecsRenderer {
  receivedFrames = 0;
  decodedFrames = 0;
  droppedFrames = 0;
  /** Smoothed delay from the sender's clock to our screen, −1 until known. */
  latencyMs = -1;

  private readonly canvas: HTMLCanvasElement;
  private readonly ctx: CanvasRenderingContext2D | null;
  private readonly DecoderClass: DecoderCtor | null;
  private readonly now: () => number;
  private decoder: VideoDecoder | null = null;
  private configured = false;
  private lastSeq: number | null = null;
  private waitingForKey = true;
  private timestampUs = 0;
  private clockOffset = 0;
  private firstFrameLogged = false;
  private missingDecoderLogged = false;
  private disposed = false;

  constructor(canvas: HTMLCanvasElement, options: RendererOptions = {}) {
    this.canvas = canvas;
    // A canvas kept in memory (willReadFrequently) rather than on the GPU: each frame is converted
    // once on the processor and handed to the compositor. Where the GPU is a software renderer (a
    // virtual machine, a remote session) the accelerated canvas costs the page's main thread
    // several milliseconds a frame, and every message of the stream waits behind it.
    this.ctx = canvas.getContext('2d', {
      alpha: false,
      desynchronized: true,
      willReadFrequently: true,
    });
    this.DecoderClass =
      options.decoder !== undefined
        ? options.decoder
        : typeof VideoDecoder === 'function'
          ? VideoDecoder
          : null;
    this.now = options.now ?? (() => Date.now());
  }

  setClockOffset(ms: number): void {
    this.clockOffset = ms;
  }

  handleMessage(message: ArrayBuffer | Uint8Array): void {
    if (this.disposed) return;
    const bytes = message instanceof Uint8Array ? message : new Uint8Array(message);
    if (bytes.byteLength <= RD_HEADER_BYTES) return;
    this.receivedFrames++;
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const seq = view.getUint32(0, true);
    const isKey = (view.getUint8(4) & 1) === 1;
    this.noteLatency(view.getUint32(8, true));

    if (this.lastSeq !== null && seq !== (this.lastSeq + 1) % WRAP) this.waitingForKey = true;
    this.lastSeq = seq;

    if (this.waitingForKey) {
      if (!isKey) {
        this.droppedFrames++;
        return;
      }
      this.waitingForKey = false;
    }

    const decoder = this.ensureDecoder();
    if (!decoder || !this.configured) return;

    if (decoder.decodeQueueSize > MAX_BACKLOG && !isKey) {
      this.droppedFrames++;
      this.waitingForKey = true;
      return;
    }
    try {
      decoder.decode(
        new EncodedVideoChunk({
          type: isKey ? 'key' : 'delta',
          timestamp: this.timestampUs,
          data: bytes.subarray(RD_HEADER_BYTES),
        }),
      );
      this.timestampUs += FRAME_US;
    } catch (error) {
      log.warn('decode 调用异常: ' + String(error));
      this.waitingForKey = true;
    }
  }

  /** Back to the start of a stream: counters, decoder and picture. */
  reset(): void {
    this.lastSeq = null;
    this.waitingForKey = true;
    this.decodedFrames = 0;
    this.droppedFrames = 0;
    this.firstFrameLogged = false;
    this.closeDecoder();
    this.ctx?.clearRect(0, 0, this.canvas.width, this.canvas.height);
  }

  dispose(): void {
    this.disposed = true;
    this.closeDecoder();
  }

  private noteLatency(senderMs: number): void {
    const senderAsLocal = mod(senderMs - Math.round(this.clockOffset));
    // Taken modulo 2^32 as well, so a delay that spans the wrap of the 32-bit clocks still counts.
    const delay = mod(this.now() - senderAsLocal);
    if (delay >= MAX_LATENCY_MS) return;
    this.latencyMs = this.latencyMs < 0 ? delay : 0.9 * this.latencyMs + 0.1 * delay;
  }

  private closeDecoder(): void {
    const decoder = this.decoder;
    this.decoder = null;
    this.configured = false;
    if (decoder && decoder.state !== 'closed') {
      try {
        decoder.close();
      } catch {
        // already closing
      }
    }
  }

  private ensureDecoder(): VideoDecoder | null {
    if (this.decoder && this.decoder.state !== 'closed') return this.decoder;
    const Decoder = this.DecoderClass;
    if (!Decoder) {
      if (!this.missingDecoderLogged) {
        this.missingDecoderLogged = true;
        log.error('[WebCodecs] 当前浏览器不支持 VideoDecoder（WebCodecs），无法解码渲染');
      }
      this.waitingForKey = true;
      return null;
    }
    this.configured = false;
    const decoder: VideoDecoder = new Decoder({
      output: (frame) => this.draw(frame),
      error: (error) => {
        log.warn('VideoDecoder 错误，等下一个关键帧: ' + (error?.message ?? String(error)));
        this.waitingForKey = true;
      },
    });
    this.decoder = decoder;
    this.configure(Decoder, decoder);
    return decoder;
  }

  private configure(Decoder: DecoderCtor, decoder: VideoDecoder): void {
    const config: VideoDecoderConfig = { codec: RD_CODEC, optimizeForLatency: true };
    const current = () => this.decoder === decoder && decoder.state !== 'closed';
    const apply = (onThrow: (error: unknown) => void) => {
      try {
        decoder.configure(config);
        this.configured = true;
        return true;
      } catch (error) {
        onThrow(error);
        return false;
      }
    };
    let asked: Promise<VideoDecoderSupport>;
    try {
      asked = Decoder.isConfigSupported(config);
    } catch (error) {
      asked = Promise.reject(error);
    }
    asked.then(
      (support) => {
        if (!current()) return;
        if (!support?.supported) {
          log.error(
            `[WebCodecs] 编码配置不被支持: codec=${RD_CODEC}（web 端无 H.264 硬解，画面将黑屏）`,
          );
          return;
        }
        if (apply((error) => log.error('[WebCodecs] configure 异常: ' + String(error)))) {
          log.info('[WebCodecs] VideoDecoder 已配置 codec=' + RD_CODEC);
        }
      },
      (question) => {
        if (!current()) return;
        apply((error) =>
          log.error(
            `[WebCodecs] configure 失败: ${String(error)}（isConfigSupported 异常: ${String(question)}）`,
          ),
        );
      },
    );
  }

  private draw(frame: VideoFrame): void {
    try {
      if (this.disposed) return;
      const width = frame.displayWidth;
      const height = frame.displayHeight;
      if (this.canvas.width !== width || this.canvas.height !== height) {
        this.canvas.width = width;
        this.canvas.height = height;
      }
      this.ctx?.drawImage(frame, 0, 0);
      this.decodedFrames++;
      if (!this.firstFrameLogged) {
        this.firstFrameLogged = true;
        log.info(`[WebCodecs] 首帧解码成功 ${width}x${height}（收到=${this.receivedFrames}）`);
      }
    } finally {
      frame.close();
    }
  }
}

function mod(value: number): number {
  return ((value % WRAP) + WRAP) % WRAP;
}
