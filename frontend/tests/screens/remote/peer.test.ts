import { describe, expect, it } from 'vitest';
import { connectionInfoFrom } from '../../../src/screens/remote/peer';

type Stat = Record<string, unknown>;

function report(pairs: Stat[], candidates: Record<string, string>, extra: Stat[] = []) {
  const stats = new Map<string, Stat>();
  for (const [id, candidateType] of Object.entries(candidates))
    stats.set(id, { id, candidateType });
  for (const s of [...pairs, ...extra]) stats.set(String(s.id), s);
  return stats;
}

const pair = (id: string, local: string, remote: string, more: Stat = {}): Stat => ({
  id,
  type: 'candidate-pair',
  localCandidateId: local,
  remoteCandidateId: remote,
  ...more,
});

describe('connection information from the statistics', () => {
  it.each([
    [
      "the transport's selected pair, host to host: direct",
      report(
        [
          pair('p1', 'l1', 'r1', { currentRoundTripTime: 0.0234 }),
          pair('p2', 'l2', 'r2', { state: 'succeeded' }),
        ],
        { l1: 'host', r1: 'host', l2: 'relay', r2: 'srflx' },
        [{ id: 't', type: 'transport', selectedCandidatePairId: 'p1' }],
      ),
      { connType: 'direct', localType: 'host', remoteType: 'host', rttMs: 23 },
    ],
    [
      'no pair marked selected: a succeeded one; a relay end makes the link relayed',
      report(
        [
          pair('p1', 'l1', 'r1', { state: 'in-progress' }),
          pair('p2', 'l2', 'r2', { state: 'succeeded' }),
        ],
        {
          l1: 'host',
          r1: 'host',
          l2: 'srflx',
          r2: 'relay',
        },
      ),
      { connType: 'relay', localType: 'srflx', remoteType: 'relay', rttMs: null },
    ],
    [
      'no pair at all: unknown',
      report([], {}),
      { connType: 'unknown', localType: '', remoteType: '', rttMs: null },
    ],
  ])('%s', (_name, stats, expected) => {
    expect(connectionInfoFrom(stats, null, 0, () => {})).toMatchObject(expected);
  });

  it('reads the inbound video: codec, frame rate and the bit rate since the previous call', () => {
    const inbound = (bytes: number): Stat => ({
      id: 'in',
      type: 'inbound-rtp',
      kind: 'video',
      codecId: 'c',
      framesPerSecond: 30,
      bytesReceived: bytes,
    });
    const codec = { id: 'c', type: 'codec', mimeType: 'video/H264' };
    let sample: { bytes: number; at: number } | null = null;
    const remember = (s: { bytes: number; at: number }) => {
      sample = s;
    };
    const first = connectionInfoFrom(
      report([], {}, [inbound(1000), codec]),
      sample,
      10_000,
      remember,
    );
    expect(first).toMatchObject({ codec: 'H264', fps: 30, bitrateKbps: null });
    const second = connectionInfoFrom(
      report([], {}, [inbound(126_000), codec]),
      sample,
      11_000,
      remember,
    );
    expect(second.bitrateKbps).toBe(1000);
  });
});
