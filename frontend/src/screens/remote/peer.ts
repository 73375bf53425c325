// One WebRTC peer connection to the gateway: a receive-only video transceiver (the offer must
// carry video, though the picture itself arrives on the "video" data channel), the ordered
// "input" channel and the unordered, never-retransmitted "video" channel.

export interface RdConnectionInfo {
  connType: 'direct' | 'relay' | 'unknown';
  localType: string;
  remoteType: string;
  rttMs: number | null;
  codec: string;
  fps: number | null;
  bitrateKbps: number | null;
}

export interface RdPeerCallbacks {
  onCandidate: (candidate: RTCIceCandidate) => void;
  onVideoMessage: (data: ArrayBuffer) => void;
  onInputMessage: (text: string) => void;
  onInputOpen: () => void;
  onConnectionState: (state: RTCPeerConnectionState) => void;
  onIceConnectionState: (state: RTCIceConnectionState) => void;
}

type PeerCtor = typeof RTCPeerConnection;

export class RdPeerSession {
  private readonly pc: RTCPeerConnection;
  private readonly input: RTCDataChannel;
  private readonly video: RTCDataChannel;
  private closed = false;
  private lastBytes: { bytes: number; at: number } | null = null;

  constructor(iceServers: RTCIceServer[], callbacks: RdPeerCallbacks, Peer: PeerCtor) {
    const pc = new Peer({ iceServers });
    this.pc = pc;
    pc.addTransceiver('video', { direction: 'recvonly' });
    this.input = pc.createDataChannel('input', { ordered: true });
    this.video = pc.createDataChannel('video', { ordered: false, maxRetransmits: 0 });
    this.video.binaryType = 'arraybuffer';

    pc.onicecandidate = (event) => {
      if (event.candidate && !this.closed) callbacks.onCandidate(event.candidate);
    };
    pc.ontrack = (event) => {
      // The picture is drawn from the data channel: the media track should buffer nothing.
      const receiver = event.receiver as RTCRtpReceiver & {
        jitterBufferTarget?: number | null;
        playoutDelayHint?: number;
      };
      if ('jitterBufferTarget' in receiver) receiver.jitterBufferTarget = 0;
      if ('playoutDelayHint' in receiver) receiver.playoutDelayHint = 0;
    };
    pc.onconnectionstatechange = () => {
      if (!this.closed) callbacks.onConnectionState(pc.connectionState);
    };
    pc.oniceconnectionstatechange = () => {
      if (!this.closed) callbacks.onIceConnectionState(pc.iceConnectionState);
    };
    this.video.onmessage = (event) => {
      if (!this.closed && event.data instanceof ArrayBuffer) callbacks.onVideoMessage(event.data);
    };
    this.input.onmessage = (event) => {
      if (!this.closed && typeof event.data === 'string') callbacks.onInputMessage(event.data);
    };
    this.input.onopen = () => {
      if (!this.closed) callbacks.onInputOpen();
    };
  }

  /** Creates the offer, sets it as the local description and answers its SDP text. */
  async createOffer(): Promise<string> {
    const offer = await this.pc.createOffer();
    await this.pc.setLocalDescription(offer);
    return this.pc.localDescription?.sdp ?? offer.sdp ?? '';
  }

  async handleAnswer(sdp: string): Promise<void> {
    await this.pc.setRemoteDescription({ type: 'answer', sdp });
  }

  /** Whether the gateway's answer has been applied (candidates can be added from then on). */
  get hasRemoteDescription(): boolean {
    return this.pc.remoteDescription !== null;
  }

  async addIceCandidate(
    candidate: string,
    sdpMid: string | null,
    sdpMLineIndex: number | null,
  ): Promise<void> {
    await this.pc.addIceCandidate({ candidate, sdpMid, sdpMLineIndex });
  }

  restartIce(): void {
    this.pc.restartIce();
  }

  get connected(): boolean {
    return this.pc.connectionState === 'connected';
  }

  get inputOpen(): boolean {
    return this.input.readyState === 'open';
  }

  /** Sends one text on the "input" channel; false when it is not open. */
  sendInput(text: string): boolean {
    if (this.closed || this.input.readyState !== 'open') return false;
    try {
      this.input.send(text);
      return true;
    } catch {
      return false;
    }
  }

  async getConnectionInfo(): Promise<RdConnectionInfo | null> {
    if (this.closed) return null;
    const report = await this.pc.getStats();
    const stats = new Map<string, Record<string, unknown>>();
    report.forEach((value: Record<string, unknown>, key: string) => stats.set(key, value));
    return connectionInfoFrom(stats, this.lastBytes, Date.now(), (sample) => {
      this.lastBytes = sample;
    });
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    for (const channel of [this.input, this.video]) {
      try {
        channel.close();
      } catch {
        // already closed
      }
    }
    this.pc.close();
  }
}

/** Reads the link and the inbound video out of a statistics report (by id). */
export function connectionInfoFrom(
  stats: ReadonlyMap<string, Record<string, unknown>>,
  previous: { bytes: number; at: number } | null,
  now: number,
  remember: (sample: { bytes: number; at: number }) => void,
): RdConnectionInfo {
  const all = [...stats.values()];
  const pairs = all.filter((s) => s.type === 'candidate-pair');
  const transport = all.find((s) => s.type === 'transport' && s.selectedCandidatePairId);
  const pair =
    (transport && stats.get(String(transport.selectedCandidatePairId))) ??
    pairs.find((p) => p.selected === true || p.nominated === true) ??
    pairs.find((p) => p.state === 'succeeded');
  const typeOf = (id: unknown) => String(stats.get(String(id))?.candidateType ?? '');
  const localType = pair ? typeOf(pair.localCandidateId) : '';
  const remoteType = pair ? typeOf(pair.remoteCandidateId) : '';
  const connType =
    localType === 'relay' || remoteType === 'relay'
      ? 'relay'
      : localType === '' && remoteType === ''
        ? 'unknown'
        : 'direct';
  const rtt = pair?.currentRoundTripTime;
  const rttMs = typeof rtt === 'number' ? Math.round(rtt * 1000) : null;

  const inbound = all.find((s) => s.type === 'inbound-rtp' && s.kind === 'video');
  const codecRecord = inbound?.codecId ? stats.get(String(inbound.codecId)) : undefined;
  const codec = String(codecRecord?.mimeType ?? '').replace(/^video\//, '');
  const fps = typeof inbound?.framesPerSecond === 'number' ? inbound.framesPerSecond : null;
  let bitrateKbps: number | null = null;
  if (typeof inbound?.bytesReceived === 'number') {
    const sample = { bytes: inbound.bytesReceived, at: now };
    if (previous && now > previous.at) {
      bitrateKbps = Math.round(((sample.bytes - previous.bytes) * 8) / (now - previous.at));
    }
    remember(sample);
  }
  return { connType, localType, remoteType, rttMs, codec, fps, bitrateKbps };
}
