import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '../../../src/i18n';
import { runSignOutCleanups } from '../../../src/app-context/signOut';
import { RdPeerSession } from '../../../src/screens/remote/peer';
import {
  errorMessage,
  newSessionId,
  RdSession,
  type RdSessionDeps,
} from '../../../src/screens/remote/session';
import { FakePeerConnection, fakeRenderer, fakeSocket } from './fakes';

const ID = '0f8fad5b-d9cb-469f-a165-70867728950e';
const zh = i18n.getFixedT('zh-CN');

const started: RdSession[] = [];

function setup(overrides: Partial<RdSessionDeps> = {}) {
  const socket = fakeSocket();
  const renderer = fakeRenderer();
  const session = new RdSession({
    send: socket.send,
    subscribe: socket.subscribe,
    wsConnected: () => socket.connected,
    renderer,
    pictureSize: () => ({ width: 64, height: 48 }),
    createPeer: (iceServers, callbacks) =>
      new RdPeerSession(
        iceServers,
        callbacks,
        FakePeerConnection as unknown as typeof RTCPeerConnection,
      ),
    newSessionId: () => ID,
    platform: () => 'Linux x86_64',
    ...overrides,
  });
  session.start();
  started.push(session);
  const peer = () => FakePeerConnection.instances.at(-1)!;
  const state = () => session.getSnapshot().state;
  /** Connect, accept and wait for the offer. */
  async function toConnecting(payload: Record<string, unknown> = { iceServers: [] }) {
    session.connect();
    socket.deliver('rd:session-accept', { sessionId: ID, ...payload });
    await vi.waitFor(() => expect(state()).toBe('connecting'));
  }
  /** Up to "active", by a first picture or (`video` false) by the peer's "connected". */
  async function toActive({ video = true } = {}) {
    await toConnecting();
    socket.deliver('rd:answer', { sessionId: ID, sdp: 'v=0 answer' });
    await vi.waitFor(() => expect(peer().remoteDescription).not.toBeNull());
    peer().channel('input').open();
    if (video) peer().video();
    else peer().setConnectionState('connected');
    expect(state()).toBe('active');
  }
  return { socket, renderer, session, peer, state, toConnecting, toActive };
}

beforeEach(() => {
  FakePeerConnection.instances = [];
  FakePeerConnection.failAnswer = null;
  vi.useFakeTimers();
});

afterEach(() => {
  // Each session also listens for sign-out; the next test must not reach it.
  for (const session of started.splice(0)) session.dispose();
  vi.useRealTimers();
});

describe('remote desktop session', () => {
  it('walks from idle to active, signalling as the gateway expects', async () => {
    const { socket, session, peer, state, renderer } = setup();
    const seen: string[] = [];
    session.onChange((s) => {
      if (seen.at(-1) !== s.state) seen.push(s.state);
    });
    session.connect();
    expect(socket.sent).toEqual([
      {
        type: 'rd:session-request',
        payload: { sessionId: ID, clientInfo: { platform: 'Linux x86_64', version: '1.0.0' } },
      },
    ]);
    const iceServers = [{ urls: 'stun:127.0.0.1:3478' }];
    socket.deliver('rd:session-accept', { sessionId: ID, iceServers });
    await vi.waitFor(() => expect(state()).toBe('connecting'));
    expect(peer().config).toEqual({ iceServers });
    expect(peer().transceivers).toEqual([['video', { direction: 'recvonly' }]]);
    expect(peer().channel('input').options).toEqual({ ordered: true });
    expect(peer().channel('video').options).toEqual({ ordered: false, maxRetransmits: 0 });
    expect(peer().channel('video').binaryType).toBe('arraybuffer');
    expect(socket.ofType('rd:offer')).toEqual([
      { type: 'rd:offer', payload: { sessionId: ID, sdp: 'v=0 offer' } },
    ]);
    peer().findCandidate('candidate:1 1 udp 1 192.0.2.1 5000 typ host');
    expect(socket.ofType('rd:candidate').at(-1)?.payload).toEqual({
      sessionId: ID,
      candidate: 'candidate:1 1 udp 1 192.0.2.1 5000 typ host',
      sdpMid: '0',
      sdpMLineIndex: 0,
    });
    socket.deliver('rd:answer', { sessionId: ID, sdp: 'v=0 answer' });
    await vi.waitFor(() =>
      expect(peer().remoteDescription).toEqual({ type: 'answer', sdp: 'v=0 answer' }),
    );
    peer().video(new Uint8Array(20));
    expect(renderer.handleMessage).toHaveBeenCalledTimes(1);
    expect(seen).toEqual(['requesting', 'signaling', 'connecting', 'active']);
  });

  it('adds remote candidates in order: queued before the answer, at once after it', async () => {
    const { socket, peer, toConnecting } = setup();
    await toConnecting();
    const candidate = (n: number) => ({
      sessionId: ID,
      candidate: `c${n}`,
      sdpMid: '0',
      sdpMLineIndex: 0,
    });
    socket.deliver('rd:candidate', candidate(1));
    socket.deliver('rd:candidate', candidate(2));
    expect(peer().added).toEqual([]);
    socket.deliver('rd:answer', { sessionId: ID, sdp: 'v=0 answer' });
    await vi.waitFor(() => expect(peer().added.map((c) => c.candidate)).toEqual(['c1', 'c2']));
    // Answered but not yet "connected": the normal trickle goes straight in.
    expect(peer().connectionState).not.toBe('connected');
    socket.deliver('rd:candidate', { ...candidate(3), sdpMid: null, sdpMLineIndex: null });
    await vi.waitFor(() => expect(peer().added).toHaveLength(3));
    expect(peer().added[2]).toEqual({ candidate: 'c3', sdpMid: null, sdpMLineIndex: null });
  });

  it('ignores messages of another session, "rd:bye" included', async () => {
    const { socket, state, peer, toActive } = setup();
    await toActive();
    socket.deliver('rd:bye', { sessionId: 'another' });
    socket.deliver('rd:session-reject', { sessionId: 'another', message: 'no' });
    socket.deliver('rd:env-preparing', { message: 'x' });
    expect(state()).toBe('active');
    expect(peer().connectionState).not.toBe('closed');
    socket.deliver('rd:bye', { sessionId: ID });
    expect(state()).toBe('idle');
    // Answered in kind, as every disconnect does.
    expect(socket.ofType('rd:bye')).toEqual([
      { type: 'rd:bye', payload: { sessionId: ID, reason: 'user-close' } },
    ]);
  });

  it.each([
    [{ message: '无权限', reason: 'denied' }, '网关拒绝: 无权限'],
    [{ reason: 'busy' }, '网关拒绝: busy'],
    [{}, '网关拒绝: 未知原因'],
  ])('a reject %j shows "%s" and closes the peer', async (fields, shown) => {
    const { socket, session, state, toConnecting, peer } = setup();
    await toConnecting();
    socket.deliver('rd:session-reject', { sessionId: ID, ...fields });
    expect(state()).toBe('error');
    expect(errorMessage(session.getSnapshot().error!, zh)).toBe(shown);
    expect(peer().connectionState).toBe('closed');
    expect(socket.ofType('rd:bye')).toEqual([]);
  });

  it('restarts ICE after 2, 4, 8 and 12 s, then rebuilds under the same id', async () => {
    const { socket, peer, state, toActive } = setup();
    await toActive({ video: false });
    const first = peer();
    for (const delay of [2000, 4000, 8000, 12000]) {
      const before = first.restarts;
      first.setIceState('disconnected');
      first.setIceState('failed'); // one restart pending: changes nothing
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(first.restarts).toBe(before);
      await vi.advanceTimersByTimeAsync(1);
      expect(first.restarts).toBe(before + 1);
    }
    const requests = socket.ofType('rd:session-request').length;
    first.setIceState('failed');
    expect(state()).toBe('requesting');
    expect(first.connectionState).toBe('closed');
    expect(socket.ofType('rd:session-request')).toHaveLength(requests + 1);
    expect(socket.ofType('rd:session-request').at(-1)?.payload?.sessionId).toBe(ID);
  });

  it('a connected ICE state resets the restart delays', async () => {
    const { peer, toActive } = setup();
    await toActive();
    peer().setIceState('disconnected');
    await vi.advanceTimersByTimeAsync(2000);
    peer().setIceState('connected');
    peer().setIceState('disconnected');
    await vi.advanceTimersByTimeAsync(2000);
    expect(peer().restarts).toBe(2);
  });

  it.each([
    ['three rebuilds in a row', false],
    ['a picture between rebuilds resets the count', true],
  ])('gives up on the fourth rebuild without video: %s', async (_name, videoBetween) => {
    const { socket, session, state, peer, toActive } = setup();
    await toActive();
    const wsBlip = () => {
      session.setWsConnected(false);
      session.setWsConnected(true);
    };
    for (let i = 0; i < 3; i++) {
      wsBlip();
      expect(state()).toBe('requesting');
    }
    if (videoBetween) {
      socket.deliver('rd:session-accept', { sessionId: ID, iceServers: [] });
      await vi.waitFor(() => expect(state()).toBe('connecting'));
      peer().video();
      wsBlip();
      expect(state()).toBe('requesting');
      return;
    }
    wsBlip();
    expect(state()).toBe('error');
    expect(errorMessage(session.getSnapshot().error!, zh)).toBe(
      '自动重连 3 次仍未成功，已断开连接',
    );
    expect(session.getSnapshot().sessionId).toBeNull();
    expect(socket.ofType('rd:bye')).toHaveLength(1);
  });

  it('the video watchdog restarts ICE on the first two stalls and rebuilds on the third', async () => {
    const { socket, peer, state, toActive } = setup();
    await toActive();
    const first = peer();
    // The 2-second tick notices the first stall 8 to 10 s after the last picture.
    await vi.advanceTimersByTimeAsync(10000);
    expect(first.restarts).toBe(1);
    expect(state()).toBe('connecting');
    await vi.advanceTimersByTimeAsync(8000);
    expect(first.restarts).toBe(2);
    const requests = socket.ofType('rd:session-request').length;
    await vi.advanceTimersByTimeAsync(8000);
    expect(socket.ofType('rd:session-request')).toHaveLength(requests + 1);
    expect(state()).toBe('requesting');
    expect(first.restarts).toBe(2);
  });

  it('a picture within 8 s keeps the watchdog quiet', async () => {
    const { peer, state, toActive } = setup();
    await toActive();
    for (let i = 0; i < 5; i++) {
      await vi.advanceTimersByTimeAsync(6000);
      peer().video();
    }
    expect(peer().restarts).toBe(0);
    expect(state()).toBe('active');
  });

  it('pings every 2 s and smooths the clock offset from the pongs', async () => {
    const { renderer, peer, toActive } = setup();
    await toActive();
    peer().setConnectionState('connected');
    await vi.advanceTimersByTimeAsync(2000);
    const ping = JSON.parse(peer().channel('input').sent.at(-1)!);
    expect(ping).toEqual({ t: 'ping', ts: expect.any(Number) });
    const pong = (srvAhead: number) => {
      const now = Date.now();
      peer()
        .channel('input')
        .onmessage?.({ data: JSON.stringify({ t: 'pong', ts: now, srv: now + srvAhead }) });
    };
    pong(5000);
    expect(renderer.setClockOffset).toHaveBeenLastCalledWith(5000);
    pong(6000);
    expect(renderer.setClockOffset).toHaveBeenLastCalledWith(5200);
  });

  it('input goes out only while active with the channel open', async () => {
    const { session, peer, toConnecting, socket } = setup();
    await toConnecting();
    expect(session.sendInput({ t: 'key', code: 71, down: true })).toBe(false);
    socket.deliver('rd:answer', { sessionId: ID, sdp: 'a' });
    peer().video();
    expect(session.sendInput({ t: 'key', code: 71, down: true })).toBe(false); // channel not open
    peer().channel('input').open();
    expect(session.sendInput({ t: 'key', code: 71, down: true })).toBe(true);
    expect(peer().channel('input').sent).toEqual(['{"t":"key","code":71,"down":true}']);
  });

  it('signing out tells the gateway before the socket closes', async () => {
    const { socket, state, toActive, peer } = setup();
    await toActive();
    runSignOutCleanups();
    expect(socket.ofType('rd:bye')).toEqual([
      { type: 'rd:bye', payload: { sessionId: ID, reason: 'user-close' } },
    ]);
    expect(state()).toBe('idle');
    expect(peer().connectionState).toBe('closed');
  });

  it('an answer that fails gives the session up and tells the gateway', async () => {
    const { socket, session, state, toConnecting } = setup();
    await toConnecting();
    FakePeerConnection.failAnswer = 'bad sdp';
    socket.deliver('rd:answer', { sessionId: ID, sdp: 'x' });
    await vi.waitFor(() => expect(state()).toBe('error'));
    expect(errorMessage(session.getSnapshot().error!, zh)).toBe('处理 Answer 失败: bad sdp');
    expect(socket.ofType('rd:bye')).toHaveLength(1);
  });

  it.each<[string, Partial<RdSessionDeps>, boolean, string]>([
    [
      'without RTCPeerConnection',
      { createPeer: null },
      true,
      '当前环境不支持 WebRTC，无法建立远程桌面连接',
    ],
    ['without the WebSocket', {}, false, 'WebSocket 未连接'],
  ])('connecting %s is an error and sends nothing', (_name, overrides, wsUp, shown) => {
    const { socket, session, state } = setup(overrides);
    socket.connected = wsUp;
    session.connect();
    expect(state()).toBe('error');
    expect(errorMessage(session.getSnapshot().error!, zh)).toBe(shown);
    expect(socket.sent).toEqual([]);
  });

  it('environment progress is shown until the environment is ready', () => {
    const { socket, session } = setup();
    session.connect();
    socket.deliver('rd:download-progress', {
      sessionId: ID,
      percent: 42,
      downloadedBytes: 1536,
      totalBytes: 4096,
      message: 'ffmpeg',
    });
    expect(session.getSnapshot().progress).toEqual({
      phase: 'downloading',
      percent: 42,
      downloadedBytes: 1536,
      totalBytes: 4096,
      message: 'ffmpeg',
    });
    socket.deliver('rd:env-ready', { sessionId: ID });
    expect(session.getSnapshot().progress).toBeNull();
  });

  it('session ids are version-4 UUIDs', () => {
    for (let i = 0; i < 20; i++) {
      expect(newSessionId()).toMatch(
        /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
      );
    }
  });
});
