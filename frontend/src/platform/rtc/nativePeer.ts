// The web platform's RTCPeerConnection and RTCDataChannel for a webview that has none, backed by
// the desktop program's own peer connection (its rtc_* commands and rtc:// events). Only what
// the pages use is here: ICE servers, transceivers, offer and answer, descriptions, trickled
// candidates, ICE restart, the four states and their events, data channels with text and binary
// messages and their buffered amount, statistics and close.
//
// Received messages do not travel inside events: an "rtc://data" event says that messages wait,
// and one rtc_take at a time fetches all of them as raw bytes (see readFrames).

export type Invoke = (cmd: string, args?: unknown) => Promise<unknown>;
export type Listen = (
  event: string,
  handler: (e: { payload: unknown }) => void,
) => Promise<() => void>;

type Json = Record<string, unknown>;

const EVENTS = ['state', 'candidate', 'channel', 'datachannel', 'data', 'buffered'] as const;
// What the program sends in one message at most, and what a remote that advertises no maximum
// takes (RFC 8841).
const MAX_MESSAGE_SIZE = 262144;
const DEFAULT_MAX_MESSAGE_SIZE = 65536;
/** The web platform's words for a message larger than the remote takes (a TypeError). */
export const TOO_LARGE =
  "Failed to execute 'send' on 'RTCDataChannel': Trying to send message larger than max-message-size";

/**
 * What the remote of this description takes in one message: the a=max-message-size of its data
 * section (0: no limit of its own), or 64 KiB when it has none; never more than the program
 * sends.
 */
export function maxMessageSizeOf(sdp: string): number {
  const data = sdp.split(/\r?\nm=/).find((section) => section.startsWith('application'));
  const value = data && /\r?\na=max-message-size:(\d+)(\r?\n|$)/.exec(data)?.[1];
  if (value === undefined || value === null) return DEFAULT_MAX_MESSAGE_SIZE;
  const size = Number(value);
  return size === 0 ? MAX_MESSAGE_SIZE : Math.min(size, MAX_MESSAGE_SIZE);
}
// Events of a peer whose id the page has not learnt yet wait for it, a few at most.
const MAX_EARLY_EVENTS = 256;

/** One message of a take: the channel it came on and its text or bytes. */
export interface Frame {
  channel: number;
  data: string | ArrayBuffer;
}

/**
 * Reads an rtc_take answer: one byte that is 1 while more messages wait, then per message its
 * channel (u32 LE), its kind (0 binary, 1 text) and its length (u32 LE) before its bytes.
 */
export function readFrames(buffer: ArrayBuffer): { more: boolean; frames: Frame[] } {
  const view = new DataView(buffer);
  const frames: Frame[] = [];
  if (buffer.byteLength === 0) return { more: false, frames };
  const decoder = new TextDecoder();
  let at = 1;
  while (at + 9 <= buffer.byteLength) {
    const channel = view.getUint32(at, true);
    const text = view.getUint8(at + 4) === 1;
    const length = view.getUint32(at + 5, true);
    at += 9;
    if (at + length > buffer.byteLength) break;
    const bytes = buffer.slice(at, at + length);
    frames.push({ channel, data: text ? decoder.decode(bytes) : bytes });
    at += length;
  }
  return { more: view.getUint8(0) === 1, frames };
}

function base64Of(bytes: Uint8Array): string {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(s);
}

function domError(message: string, name: string): Error {
  return typeof DOMException === 'function'
    ? new DOMException(message, name)
    : Object.assign(new Error(message), { name });
}

function errorOf(reason: unknown): Error {
  return reason instanceof Error ? reason : domError(String(reason), 'OperationError');
}

/** Dispatches an event to its `on<type>` handler property and to added listeners. */
class Target extends EventTarget {
  protected fire(type: string, extra: Json = {}): void {
    const event = Object.assign(new Event(type), extra);
    const handler = (this as unknown as Record<string, unknown>)[`on${type}`];
    if (typeof handler === 'function') {
      try {
        (handler as (e: Event) => void).call(this, event);
      } catch (error) {
        console.error(error);
      }
    }
    this.dispatchEvent(event);
  }
}

class Hub {
  readonly peers = new Map<number, NativePeerConnection>();
  private readonly early = new Map<number, Array<[string, Json]>>();
  private ready: Promise<void> | null = null;

  constructor(
    readonly invoke: Invoke,
    private readonly listen: Listen,
  ) {}

  /** Listens to the native events once, before the first peer exists. */
  start(): Promise<void> {
    this.ready ??= Promise.all(
      EVENTS.map((name) =>
        this.listen(`rtc://${name}`, (e) => this.route(name, (e.payload ?? {}) as Json)),
      ),
    ).then(() => undefined);
    return this.ready;
  }

  register(id: number, peer: NativePeerConnection): void {
    this.peers.set(id, peer);
    const waiting = this.early.get(id) ?? [];
    this.early.delete(id);
    for (const [name, payload] of waiting) peer.onNative(name, payload);
  }

  private route(name: string, payload: Json): void {
    const id = Number(payload.peer);
    const peer = this.peers.get(id);
    if (peer) {
      peer.onNative(name, payload);
      return;
    }
    const waiting = this.early.get(id) ?? [];
    if (waiting.length < MAX_EARLY_EVENTS) waiting.push([name, payload]);
    this.early.set(id, waiting);
  }
}

export class NativeDataChannel extends Target {
  readonly label: string;
  readonly ordered: boolean;
  readonly maxRetransmits: number | null;
  readonly maxPacketLifeTime: number | null;
  readonly protocol = '';
  readonly negotiated = false;
  id: number | null = null;
  readyState: RTCDataChannelState = 'connecting';
  binaryType: BinaryType = 'blob';
  bufferedAmount = 0;
  bufferedAmountLowThreshold = 0;
  onopen: ((e: Event) => void) | null = null;
  onmessage: ((e: MessageEvent) => void) | null = null;
  onclose: ((e: Event) => void) | null = null;
  onclosing: ((e: Event) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  onbufferedamountlow: ((e: Event) => void) | null = null;

  private handle: number | null = null;
  private outgoing: Array<{ text: string } | { base64: string }> = [];
  private unsentBytes = 0;
  private sending = false;

  constructor(
    private readonly peer: NativePeerConnection,
    label: string,
    init: RTCDataChannelInit,
  ) {
    super();
    this.label = label;
    this.ordered = init.ordered ?? true;
    this.maxRetransmits = init.maxRetransmits ?? null;
    this.maxPacketLifeTime = init.maxPacketLifeTime ?? null;
  }

  /** The native channel's number, once it exists. */
  attach(handle: number): void {
    this.handle = handle;
    this.id = handle;
    if (this.outgoing.length > 0) void this.flush();
  }

  get nativeHandle(): number | null {
    return this.handle;
  }

  send(data: string | ArrayBuffer | ArrayBufferView | Blob): void {
    if (this.readyState !== 'open') {
      throw domError('RTCDataChannel.readyState is not "open"', 'InvalidStateError');
    }
    let message: { text: string } | { base64: string };
    let size: number;
    if (typeof data === 'string') {
      message = { text: data };
      size = new TextEncoder().encode(data).length;
    } else if (data instanceof ArrayBuffer) {
      message = { base64: base64Of(new Uint8Array(data)) };
      size = data.byteLength;
    } else if (ArrayBuffer.isView(data)) {
      message = { base64: base64Of(new Uint8Array(data.buffer, data.byteOffset, data.byteLength)) };
      size = data.byteLength;
    } else {
      throw new TypeError('this peer connection sends text, ArrayBuffer and typed arrays');
    }
    const most = this.peer.sctp?.maxMessageSize;
    if (most !== undefined && size > most) throw new TypeError(TOO_LARGE);
    this.outgoing.push(message);
    this.unsentBytes += size;
    this.bufferedAmount += size;
    void this.flush();
  }

  close(): void {
    if (this.readyState === 'closing' || this.readyState === 'closed') return;
    this.readyState = 'closing';
    this.outgoing = [];
    if (this.handle !== null) {
      void this.peer.call('rtc_channel_close', { channel: this.handle }).catch(() => undefined);
    }
  }

  /** Messages go one batch at a time, so the native side sends them in the page's order. */
  private async flush(): Promise<void> {
    if (this.sending || this.handle === null) return;
    this.sending = true;
    try {
      while (this.outgoing.length > 0 && this.readyState === 'open') {
        const batch = this.outgoing;
        const bytes = this.unsentBytes;
        this.outgoing = [];
        this.unsentBytes = 0;
        const answer = (await this.peer.call('rtc_channel_send', {
          channel: this.handle,
          messages: batch,
        })) as { bufferedAmount?: number };
        this.setBuffered(Number(answer?.bufferedAmount ?? 0) + this.unsentBytes, bytes);
      }
    } catch (error) {
      this.fail(String(error));
    } finally {
      this.sending = false;
    }
  }

  private setBuffered(amount: number, before = this.bufferedAmount): void {
    const wasAbove = before > this.bufferedAmountLowThreshold;
    this.bufferedAmount = amount;
    if (wasAbove && amount <= this.bufferedAmountLowThreshold) this.fire('bufferedamountlow');
  }

  private fail(message: string): void {
    if (this.readyState === 'closed') return;
    this.fire('error', { error: domError(message, 'OperationError') });
    this.onState('closed');
  }

  onState(state: string, buffered?: number): void {
    if (typeof buffered === 'number') this.setBuffered(buffered + this.unsentBytes);
    if (state === 'open' && this.readyState === 'connecting') {
      this.readyState = 'open';
      this.fire('open');
      void this.flush();
    } else if (state === 'closing' && this.readyState !== 'closed') {
      this.readyState = 'closing';
      this.fire('closing');
    } else if (state === 'closed' && this.readyState !== 'closed') {
      this.readyState = 'closed';
      this.outgoing = [];
      this.unsentBytes = 0;
      this.bufferedAmount = 0;
      this.fire('close');
    }
  }

  onNative(name: string, payload: Json): void {
    if (name === 'channel') {
      if (typeof payload.error === 'string') this.fail(payload.error);
      else this.onState(String(payload.readyState), Number(payload.bufferedAmount));
    } else if (name === 'buffered') {
      this.setBuffered(Number(payload.bufferedAmount) + this.unsentBytes);
    }
  }

  deliver(data: string | ArrayBuffer): void {
    if (this.readyState !== 'open') return;
    const value =
      typeof data === 'string' || this.binaryType === 'arraybuffer' ? data : new Blob([data]);
    const event = new MessageEvent('message', { data: value });
    if (this.onmessage) {
      try {
        this.onmessage.call(this, event);
      } catch (error) {
        console.error(error);
      }
    }
    this.dispatchEvent(event);
  }
}

export class NativePeerConnection extends Target {
  connectionState: RTCPeerConnectionState = 'new';
  iceConnectionState: RTCIceConnectionState = 'new';
  iceGatheringState: RTCIceGatheringState = 'new';
  signalingState: RTCSignalingState = 'stable';
  localDescription: RTCSessionDescriptionInit | null = null;
  remoteDescription: RTCSessionDescriptionInit | null = null;
  /** The data channels' transport, once the remote's description is known. */
  sctp: { maxMessageSize: number } | null = null;
  onicecandidate: ((e: Event) => void) | null = null;
  ontrack: ((e: Event) => void) | null = null;
  ondatachannel: ((e: Event) => void) | null = null;
  onconnectionstatechange: ((e: Event) => void) | null = null;
  oniceconnectionstatechange: ((e: Event) => void) | null = null;
  onicegatheringstatechange: ((e: Event) => void) | null = null;
  onsignalingstatechange: ((e: Event) => void) | null = null;
  onnegotiationneeded: ((e: Event) => void) | null = null;

  private readonly hub: Hub;
  private readonly id: Promise<number>;
  private peerId: number | null = null;
  private chain: Promise<unknown> = Promise.resolve();
  private readonly channels = new Map<number, NativeDataChannel>();
  private readonly earlyChannelEvents = new Map<number, Array<[string, Json]>>();
  private closed = false;
  private taking = false;
  private takeAgain = false;

  constructor(hub: Hub, config: RTCConfiguration = {}) {
    super();
    this.hub = hub;
    const iceServers = (config.iceServers ?? []).map((s) => ({
      urls: s.urls,
      username: s.username,
      credential: s.credential,
    }));
    this.id = hub
      .start()
      .then(() => hub.invoke('rtc_peer_create', { iceServers }))
      .then((answer) => {
        const id = Number((answer as { peer: number }).peer);
        this.peerId = id;
        hub.register(id, this);
        if (this.closed) void hub.invoke('rtc_peer_close', { peer: id }).catch(() => undefined);
        return id;
      });
    this.id.catch(() => undefined);
  }

  /** Runs native calls one after another, in the order the page made them. */
  private step<T>(work: (peer: number) => Promise<T>): Promise<T> {
    const run = this.chain.then(() => {
      if (this.closed) throw domError('the peer connection is closed', 'InvalidStateError');
      return this.id.then(work);
    });
    this.chain = run.catch(() => undefined);
    return run.catch((reason) => {
      throw errorOf(reason);
    });
  }

  /** One native call for this peer, in order with the others. */
  call(cmd: string, args: Json = {}): Promise<unknown> {
    return this.step((peer) => this.hub.invoke(cmd, { peer, ...args }));
  }

  addTransceiver(
    kind: string,
    init: RTCRtpTransceiverInit = {},
  ): { direction: string; mid: null; receiver: Json; sender: Json } {
    const direction = init.direction ?? 'sendrecv';
    void this.call('rtc_add_transceiver', { kind, direction }).catch((e) => console.error(e));
    return { direction, mid: null, receiver: {}, sender: {} };
  }

  createDataChannel(label: string, init: RTCDataChannelInit = {}): NativeDataChannel {
    if (this.closed) throw domError('the peer connection is closed', 'InvalidStateError');
    const channel = new NativeDataChannel(this, label, init);
    const args: Json = { label, ordered: init.ordered ?? true };
    if (init.maxRetransmits !== undefined) args.maxRetransmits = init.maxRetransmits;
    if (init.maxPacketLifeTime !== undefined) args.maxPacketLifeTime = init.maxPacketLifeTime;
    this.call('rtc_channel_create', args).then(
      (answer) => this.adopt(Number((answer as { channel: number }).channel), channel),
      (error) => channel.onNative('channel', { error: String(error) }),
    );
    return channel;
  }

  private adopt(handle: number, channel: NativeDataChannel): void {
    channel.attach(handle);
    this.channels.set(handle, channel);
    const waiting = this.earlyChannelEvents.get(handle) ?? [];
    this.earlyChannelEvents.delete(handle);
    for (const [name, payload] of waiting) channel.onNative(name, payload);
  }

  async createOffer(options?: RTCOfferOptions): Promise<RTCSessionDescriptionInit> {
    const offer = await this.call('rtc_create_offer', { iceRestart: !!options?.iceRestart });
    return offer as RTCSessionDescriptionInit;
  }

  async createAnswer(): Promise<RTCSessionDescriptionInit> {
    return (await this.call('rtc_create_answer')) as RTCSessionDescriptionInit;
  }

  async setLocalDescription(description: RTCSessionDescriptionInit): Promise<void> {
    const { type, sdp } = description;
    await this.call('rtc_set_local_description', { type, sdp: sdp ?? '' });
    this.localDescription = { type, sdp };
  }

  async setRemoteDescription(description: RTCSessionDescriptionInit): Promise<void> {
    const { type, sdp } = description;
    await this.call('rtc_set_remote_description', { type, sdp: sdp ?? '' });
    this.remoteDescription = { type, sdp };
    if (type !== 'rollback') this.sctp = { maxMessageSize: maxMessageSizeOf(sdp ?? '') };
  }

  async addIceCandidate(candidate?: RTCIceCandidateInit | null): Promise<void> {
    await this.call('rtc_add_ice_candidate', {
      candidate: candidate?.candidate ?? '',
      sdpMid: candidate?.sdpMid ?? null,
      sdpMLineIndex: candidate?.sdpMLineIndex ?? null,
    });
  }

  restartIce(): void {
    if (this.closed) return;
    void this.call('rtc_restart_ice').catch(() => undefined);
  }

  async getStats(): Promise<Map<string, Json>> {
    const list = (await this.call('rtc_get_stats')) as Json[];
    return new Map(list.map((s) => [String(s.id), s]));
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.signalingState = 'closed';
    this.connectionState = 'closed';
    this.iceConnectionState = 'closed';
    for (const channel of this.channels.values()) channel.onState('closed');
    if (this.peerId !== null) {
      this.hub.peers.delete(this.peerId);
      void this.hub.invoke('rtc_peer_close', { peer: this.peerId }).catch(() => undefined);
    }
  }

  onNative(name: string, payload: Json): void {
    if (this.closed) return;
    if (name === 'state') this.onStates(payload);
    else if (name === 'candidate') this.onCandidate(payload);
    else if (name === 'data') void this.take();
    else if (name === 'datachannel') this.onRemoteChannel(payload);
    else if (name === 'channel' || name === 'buffered') {
      const handle = Number(payload.channel);
      const channel = this.channels.get(handle);
      if (channel) channel.onNative(name, payload);
      else {
        const waiting = this.earlyChannelEvents.get(handle) ?? [];
        if (waiting.length < MAX_EARLY_EVENTS) waiting.push([name, payload]);
        this.earlyChannelEvents.set(handle, waiting);
      }
    }
  }

  private onStates(s: Json): void {
    const changes: Array<[keyof this, unknown, string]> = [
      ['signalingState', s.signalingState, 'signalingstatechange'],
      ['iceGatheringState', s.iceGatheringState, 'icegatheringstatechange'],
      ['iceConnectionState', s.iceConnectionState, 'iceconnectionstatechange'],
      ['connectionState', s.connectionState, 'connectionstatechange'],
    ];
    for (const [key, value, event] of changes) {
      if (typeof value !== 'string' || this[key] === value) continue;
      (this as Record<keyof this, unknown>)[key] = value;
      this.fire(event);
    }
  }

  private onCandidate(c: Json): void {
    const text = typeof c.candidate === 'string' ? c.candidate : '';
    const candidate =
      text === ''
        ? null
        : {
            candidate: text,
            sdpMid: typeof c.sdpMid === 'string' ? c.sdpMid : null,
            sdpMLineIndex: typeof c.sdpMLineIndex === 'number' ? c.sdpMLineIndex : null,
            toJSON() {
              return { candidate: text, sdpMid: this.sdpMid, sdpMLineIndex: this.sdpMLineIndex };
            },
          };
    this.fire('icecandidate', { candidate });
  }

  private onRemoteChannel(c: Json): void {
    const channel = new NativeDataChannel(this, String(c.label ?? ''), {
      ordered: c.ordered !== false,
    });
    // Told first, so the page's handlers are in place before the channel's own events replay.
    this.fire('datachannel', { channel });
    this.adopt(Number(c.channel), channel);
  }

  /** Fetches waiting messages, one take at a time, until none are left. */
  private async take(): Promise<void> {
    if (this.taking) {
      this.takeAgain = true;
      return;
    }
    this.taking = true;
    try {
      let more = true;
      while ((more || this.takeAgain) && !this.closed && this.peerId !== null) {
        this.takeAgain = false;
        const answer = await this.hub.invoke('rtc_take', { peer: this.peerId });
        if (!(answer instanceof ArrayBuffer)) break;
        const read = readFrames(answer);
        more = read.more;
        for (const frame of read.frames) this.channels.get(frame.channel)?.deliver(frame.data);
      }
    } catch (error) {
      if (!this.closed) console.error('[rtc] taking messages failed', error);
    } finally {
      this.taking = false;
    }
  }
}

/** The two constructors the page sees, bound to one connection with the program. */
export function nativePeerClasses(invoke: Invoke, listen: Listen) {
  const hub = new Hub(invoke, listen);
  class RTCPeerConnection extends NativePeerConnection {
    constructor(config?: RTCConfiguration) {
      super(hub, config);
    }
  }
  return { RTCPeerConnection, RTCDataChannel: NativeDataChannel };
}
