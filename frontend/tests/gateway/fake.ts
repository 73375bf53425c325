// A test's own fake gateway instance and its control API.
import { afterAll, beforeAll, beforeEach, inject, vi } from 'vitest';
import { loadConnectionSettings, setGatewayUrl } from '../../src/gateway/connection';
import { setToken } from '../../src/gateway/tokens';
import { startFakeGateway } from '../../e2e/fake-gateway/index.mjs';

// Every gateway test talks to a real server over loopback and some load the client afresh; on a
// busy two-core machine that can outlast Vitest's 5-second default.
vi.setConfig({ testTimeout: 30_000, hookTimeout: 30_000 });

export interface LoggedRequest {
  seq: number;
  server: 'gateway' | 'relay';
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  body: unknown;
  upgrade?: boolean;
}

export interface Fake {
  url: string;
  relayUrl: string;
  control<T = Record<string, unknown>>(method: string, path: string, body?: unknown): Promise<T>;
  requests(filter?: (r: LoggedRequest) => boolean): Promise<LoggedRequest[]>;
  clearRequests(): Promise<void>;
  reset(body?: unknown): Promise<void>;
  issueToken(
    expInSec: number,
  ): Promise<{ accessToken: string; refreshToken: string; expiresIn: number }>;
  shutdown(): Promise<void>;
}

async function call<T>(base: string, method: string, path: string, body?: unknown): Promise<T> {
  const send = () =>
    fetch(`${base}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  // A pooled connection the fake closed just as it was reused fails with a reset; a read is
  // safe to ask again.
  let response: Response;
  for (let attempt = 1; ; attempt++) {
    try {
      response = await send();
      break;
    } catch (e) {
      if (method !== 'GET' || attempt === 3) throw e;
    }
  }
  const answer = await response.json();
  if (!response.ok) throw new Error(`fake control ${method} ${path}: ${JSON.stringify(answer)}`);
  return answer as T;
}

export async function spawnFake(): Promise<Fake> {
  const { url, relayUrl } = await call<{ url: string; relayUrl: string }>(
    inject('fakeGatewayUrl'),
    'POST',
    '/__test/spawn',
  );
  return fakeAt(url, relayUrl);
}

export interface FakeGatewayFixture {
  fake: Fake;
  /** The tokens of the signed-in user, when the fixture signs in. */
  tokens: { accessToken: string; refreshToken: string };
}

/**
 * The common set-up of a gateway test file: its own fake gateway for the whole file, and before
 * each test fresh storage, the client pointed at the fake, the fake reset and, with `signIn`, a
 * token living two days stored. File-specific hooks registered after this one run after it.
 */
export function withFakeGateway(options: { signIn?: boolean } = {}): FakeGatewayFixture {
  const fixture = {} as FakeGatewayFixture;
  beforeAll(async () => {
    fixture.fake = await spawnFake();
  });
  afterAll(async () => {
    await fixture.fake.shutdown();
  });
  beforeEach(async () => {
    localStorage.clear();
    loadConnectionSettings();
    setGatewayUrl(fixture.fake.url);
    await fixture.fake.reset();
    if (options.signIn) {
      const { accessToken, refreshToken } = await fixture.fake.issueToken(48 * 3600);
      fixture.tokens = { accessToken, refreshToken };
      setToken(fixture.tokens);
    }
  });
  return fixture;
}

/**
 * An instance inside this test worker: for timed answers (the port probe's 1.5 s), which the
 * shared process may be too busy to give while it serves the other workers.
 */
export async function startLocalFake(): Promise<Fake> {
  const gateway = await startFakeGateway();
  const fake = fakeAt(gateway.url, gateway.relayUrl);
  return { ...fake, shutdown: () => gateway.close() };
}

function fakeAt(url: string, relayUrl: string): Fake {
  const control = <T>(method: string, path: string, body?: unknown) =>
    call<T>(url, method, path, body);
  return {
    url,
    relayUrl,
    control,
    async requests(filter) {
      const { requests } = await control<{ requests: LoggedRequest[] }>('GET', '/__test/requests');
      return filter ? requests.filter(filter) : requests;
    },
    async clearRequests() {
      await control('DELETE', '/__test/requests');
    },
    async reset(body) {
      await control('POST', '/__test/reset', body ?? {});
    },
    issueToken(expInSec) {
      return control('POST', '/__test/tokens/issue', { expInSec });
    },
    async shutdown() {
      await control('POST', '/__test/shutdown');
    },
  };
}

/** A JWT-shaped token whose payload is `payload` (no signature), for tests that only read it. */
export function fakeJwt(payload: Record<string, unknown>): string {
  const b64 = (v: unknown) =>
    btoa(JSON.stringify(v)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  return `${b64({ alg: 'none' })}.${b64(payload)}.`;
}

/** Waits real time (also while fake timers are installed), letting sockets and fetches progress. */
export async function realWait(ms: number): Promise<void> {
  const end = Date.now() + ms;
  while (Date.now() < end) await new Promise((resolve) => setImmediate(resolve));
}

/**
 * Polls `check` in real time until it holds or `ms` ran out. The default leaves a loaded machine
 * room (a socket's reconnect and a refresh took over three seconds at load 50) and still ends
 * well inside a case's own limit.
 */
export async function until(check: () => boolean | Promise<boolean>, ms = 20_000): Promise<void> {
  const end = Date.now() + ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() >= end) throw new Error('condition not met in time');
    await realWait(15);
  }
}
