// Stand-ins for what jsdom lacks: a peer connection with its data channels (it refuses
// candidates before the remote description, as a browser's does), the gateway socket and the
// renderer's counters.
import { vi } from 'vitest';
import type { WsListener, WsMessage } from '../../../src/gateway';
import type { RdRendererLike } from '../../../src/screens/remote/session';

export class FakeChannel {
  readyState: RTCDataChannelState = 'connecting';
  binaryType = 'blob';
  sent: string[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onopen: (() => void) | null = null;
  constructor(
    readonly label: string,
    readonly options: RTCDataChannelInit,
  ) {}
  send(text: string) {
    this.sent.push(text);
  }
  close() {
    this.readyState = 'closed';
  }
  open() {
    this.readyState = 'open';
    this.onopen?.();
  }
}

export class FakePeerConnection {
  static instances: FakePeerConnection[] = [];
  static failAnswer: string | null = null;
  transceivers: Array<[string, RTCRtpTransceiverInit | undefined]> = [];
  channels: FakeChannel[] = [];
  added: RTCIceCandidateInit[] = [];
  restarts = 0;
  localDescription: RTCSessionDescriptionInit | null = null;
  remoteDescription: RTCSessionDescriptionInit | null = null;
  connectionState: RTCPeerConnectionState = 'new';
  iceConnectionState: RTCIceConnectionState = 'new';
  onicecandidate: ((event: { candidate: unknown }) => void) | null = null;
  ontrack: ((event: unknown) => void) | null = null;
  onconnectionstatechange: (() => void) | null = null;
  oniceconnectionstatechange: (() => void) | null = null;

  constructor(readonly config: RTCConfiguration) {
    FakePeerConnection.instances.push(this);
  }
  addTransceiver(kind: string, init?: RTCRtpTransceiverInit) {
    this.transceivers.push([kind, init]);
  }
  createDataChannel(label: string, options: RTCDataChannelInit) {
    const channel = new FakeChannel(label, options);
    this.channels.push(channel);
    return channel;
  }
  async createOffer() {
    return { type: 'offer', sdp: 'v=0 offer' };
  }
  async setLocalDescription(description: RTCSessionDescriptionInit) {
    this.localDescription = description;
  }
  async setRemoteDescription(description: RTCSessionDescriptionInit) {
    if (FakePeerConnection.failAnswer) throw new Error(FakePeerConnection.failAnswer);
    this.remoteDescription = description;
  }
  async addIceCandidate(candidate: RTCIceCandidateInit) {
    if (!this.remoteDescription) throw new Error('no remote description');
    this.added.push(candidate);
  }
  restartIce() {
    this.restarts++;
  }
  async getStats() {
    return new Map();
  }
  close() {
    this.connectionState = 'closed';
  }

  channel(label: string): FakeChannel {
    return this.channels.find((c) => c.label === label)!;
  }
  setConnectionState(state: RTCPeerConnectionState) {
    this.connectionState = state;
    this.onconnectionstatechange?.();
  }
  setIceState(state: RTCIceConnectionState) {
    this.iceConnectionState = state;
    this.oniceconnectionstatechange?.();
  }
  findCandidate(candidate: string) {
    this.onicecandidate?.({ candidate: { candidate, sdpMid: '0', sdpMLineIndex: 0 } });
  }
  video(bytes = new Uint8Array(20)) {
    this.channel('video').onmessage?.({ data: bytes.buffer });
  }
}

export function fakeSocket() {
  const sent: WsMessage[] = [];
  const listeners = new Map<string, Set<WsListener>>();
  const socket = {
    connected: true,
    sent,
    send: (message: WsMessage) => {
      sent.push(message);
      return socket.connected;
    },
    subscribe: (type: string, listener: WsListener) => {
      if (!listeners.has(type)) listeners.set(type, new Set());
      listeners.get(type)!.add(listener);
      return () => listeners.get(type)?.delete(listener);
    },
    deliver: (type: string, payload: Record<string, unknown>) => {
      for (const listener of listeners.get(type) ?? []) listener({ type, payload });
    },
    ofType: (type: string) => sent.filter((m) => m.type === type),
  };
  return socket;
}

export function fakeRenderer() {
  return {
    receivedFrames: 0,
    decodedFrames: 0,
    droppedFrames: 0,
    latencyMs: -1,
    handleMessage: vi.fn(),
    setClockOffset: vi.fn(),
    reset: vi.fn(),
  } satisfies RdRendererLike;
}
