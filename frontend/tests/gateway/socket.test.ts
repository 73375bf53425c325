import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadConnectionSettings } from '../../src/gateway/connection';
import { GatewayChannel, signalGatewayReady, type WsMessage } from '../../src/gateway/socket';
import {
  getClientId,
  getToken,
  onAuthEvent,
  tokenManager,
  type AuthEventType,
} from '../../src/gateway/tokens';
import { realWait, until, type LoggedRequest, withFakeGateway } from './fake';

const gateway = withFakeGateway({ signIn: true });
let channel: GatewayChannel;
let authEvents: AuthEventType[];
let stopAuth: () => void;

interface Received {
  received: Array<{ clientId: string; message: WsMessage }>;
  closes: Array<{ clientId: string; code: number; reason: string }>;
}

beforeEach(async () => {
  channel = new GatewayChannel();
  authEvents = [];
  stopAuth = onAuthEvent((t) => authEvents.push(t));
});
afterEach(async () => {
  channel.stop();
  stopAuth();
  tokenManager.refreshPromise = null;
  tokenManager.refreshing = false;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const upgrades = () => gateway.fake.requests((r: LoggedRequest) => r.upgrade === true);
const wsLog = () => gateway.fake.control<Received>('GET', '/__test/ws/received');
const clients = async () =>
  (
    await gateway.fake.control<{ clients: Array<{ clientId: string; via: string }> }>(
      'GET',
      '/__test/ws/clients',
    )
  ).clients;
const push = (message: WsMessage, extra: Record<string, unknown> = {}) =>
  gateway.fake.control('POST', '/__test/ws/push', { message, ...extra });

async function opened(c: GatewayChannel = channel) {
  await until(async () => c.getState().isConnected && (await clients()).length === 1);
}

function useFakeTimers() {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
}

describe('connecting and receiving', () => {
  it('connects with the client id and token, and acknowledges before the listeners run', async () => {
    const order: string[] = [];
    const realSend = WebSocket.prototype.send;
    vi.spyOn(WebSocket.prototype, 'send').mockImplementation(function (this: WebSocket, data) {
      order.push(`send ${String(data)}`);
      realSend.call(this, data);
    });
    channel.subscribe('x', (m) => order.push(`listener ${m.messageId}`));
    channel.start();
    await opened();
    const [upgrade] = await upgrades();
    expect(upgrade.path).toBe('/ws');
    expect(upgrade.query).toEqual({ clientId: getClientId(), token: getToken()!.accessToken });
    const { messageId } = await push({ type: 'x', payload: {} }, { requireAck: true });
    await until(() => order.length === 2);
    expect(order).toEqual([
      `send ${JSON.stringify({ type: 'ack', payload: { messageId } })}`,
      `listener ${messageId}`,
    ]);
    await until(async () => (await wsLog()).received.some((r) => r.message.type === 'ack'));
    expect(channel.getState().lastMessage).toMatchObject({ type: 'x', messageId });
  });

  it('a throwing listener does not keep the message from the others; "*" listeners come last', async () => {
    const heard: string[] = [];
    channel.subscribe('*', (m) => heard.push(`* ${m.type}`));
    channel.subscribe('data_changed', () => {
      throw new Error('broken screen');
    });
    channel.subscribe('data_changed', () => heard.push('second'));
    const stop = channel.subscribe('data_changed', () => heard.push('removed'));
    stop();
    channel.start();
    await opened();
    await push({ type: 'data_changed', payload: { resource: 'task', action: 'update' } });
    await until(() => heard.length === 2);
    expect(heard).toEqual(['second', '* data_changed']);
  });

  it('an invalid frame is logged and skipped', async () => {
    const warn = vi.spyOn(console, 'warn');
    const heard = vi.fn();
    channel.subscribe('*', heard);
    channel.start();
    await opened();
    await push({ type: 'unused' }, { raw: 'not json' });
    await push({ type: 'after' });
    await until(() => heard.mock.calls.length === 1);
    expect(heard).toHaveBeenCalledWith({ type: 'after' });
    expect(warn.mock.calls.flat().join(' ')).toContain('收到无效消息');
  });

  it('switching off closes with 1000 "Component unmounted" and does not reconnect', async () => {
    channel.start();
    await opened();
    channel.stop();
    await until(async () => (await wsLog()).closes.length === 1);
    expect((await wsLog()).closes[0]).toMatchObject({ code: 1000, reason: 'Component unmounted' });
    await realWait(100);
    expect(await upgrades()).toHaveLength(1);
    expect(channel.getState().isConnected).toBe(false);
  });
});

describe('reconnecting', () => {
  it('backs off 1, 2, 4, 8, 16 and then 30 seconds, and an open resets the sequence', async () => {
    await gateway.fake.control('POST', '/__test/ws/refuse', { count: 7 });
    useFakeTimers();
    channel.start();
    await until(async () => (await upgrades()).length === 1 && channel.reconnectPending);
    for (const delay of [1000, 2000, 4000, 8000, 16000, 30000, 30000]) {
      const before = (await upgrades()).length;
      await vi.advanceTimersByTimeAsync(delay - 1);
      await realWait(40);
      expect((await upgrades()).length).toBe(before);
      await vi.advanceTimersByTimeAsync(1);
      await until(async () => (await upgrades()).length === before + 1);
      if (before + 1 <= 7) await until(() => channel.reconnectPending);
    }
    // The eighth attempt was let through.
    await opened();
    await gateway.fake.control('POST', '/__test/ws/close', { code: 1011, reason: 'oops' });
    await until(() => !channel.getState().isConnected && channel.reconnectPending);
    await vi.advanceTimersByTimeAsync(999);
    await realWait(40);
    expect(await upgrades()).toHaveLength(8);
    await vi.advanceTimersByTimeAsync(1);
    await until(async () => (await upgrades()).length === 9);
  });

  it('a close with 1000 from the gateway is not followed by a reconnect', async () => {
    channel.start();
    await opened();
    await gateway.fake.control('POST', '/__test/ws/close', { code: 1000 });
    await until(() => !channel.getState().isConnected);
    await realWait(1300);
    expect(await upgrades()).toHaveLength(1);
  });

  it('a planned restart reconnects after 10 seconds instead of the back-off', async () => {
    useFakeTimers();
    channel.start();
    await opened();
    await gateway.fake.control('POST', '/__test/ws/restart', { code: 1012 });
    await until(() => !channel.getState().isConnected);
    await vi.advanceTimersByTimeAsync(9_999);
    await realWait(40);
    expect(await upgrades()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await opened();
    expect(await upgrades()).toHaveLength(2);
  });

  it('signalGatewayReady reconnects at once while a back-off is pending', async () => {
    await gateway.fake.control('POST', '/__test/ws/refuse', { count: 1 });
    useFakeTimers();
    channel.start();
    await until(async () => (await upgrades()).length === 1 && channel.reconnectPending);
    signalGatewayReady();
    await opened();
    expect(await upgrades()).toHaveLength(2);
  });

  it('relay mode without a relay target opens no socket and retries with back-off', async () => {
    localStorage.setItem('connection_mode', 'relay');
    loadConnectionSettings();
    useFakeTimers();
    channel.start();
    await until(() => channel.reconnectPending);
    await vi.advanceTimersByTimeAsync(1000);
    await until(() => channel.reconnectPending);
    expect(await upgrades()).toHaveLength(0);
  });
});

describe('credentials and heartbeat', () => {
  it('4001 refreshes the token and reconnects with the new one', async () => {
    const before = getToken()!.accessToken;
    channel.start();
    await opened();
    await gateway.fake.control('POST', '/__test/ws/close', { code: 4001, reason: 'Unauthorized' });
    await until(async () => (await upgrades()).length === 2 && channel.getState().isConnected);
    const fresh = getToken()!.accessToken;
    expect(fresh).not.toBe(before);
    expect((await upgrades())[1].query.token).toBe(fresh);
    expect(await gateway.fake.requests((r) => r.path === '/api/v1/auth/refresh')).toHaveLength(1);
    expect(authEvents).toEqual([]);
  });

  it('4001 with a dead refresh token signs the user out', async () => {
    await gateway.fake.control('POST', '/__test/tokens/revoke', { all: true });
    channel.start();
    await until(() => authEvents.includes('unauthorized'));
    // The revoked token was refused at the door (4001); the refresh was refused as dead.
    expect(authEvents).toEqual(['logout', 'unauthorized']);
    expect(getToken()).toBeNull();
  });

  it('no pong within 10 seconds of a ping closes with 4003 and reconnects after the back-off', async () => {
    await gateway.fake.control('POST', '/__test/ws/pong', { enabled: false });
    useFakeTimers();
    channel.start();
    await opened();
    await vi.advanceTimersByTimeAsync(25_000);
    await until(async () => (await wsLog()).received.some((r) => r.message.type === 'ping'));
    await vi.advanceTimersByTimeAsync(9_999);
    expect(channel.getState().isConnected).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(channel.getState().isConnected).toBe(false);
    await until(async () => (await wsLog()).closes.some((c) => c.code === 4003));
    expect((await wsLog()).closes[0].reason).toBe('Heartbeat timeout');
    await vi.advanceTimersByTimeAsync(1000);
    await until(async () => (await upgrades()).length === 2);
  });

  it('a pong in time keeps the connection', async () => {
    useFakeTimers();
    channel.start();
    await opened();
    for (let i = 0; i < 3; i++) {
      await vi.advanceTimersByTimeAsync(25_000);
      await until(
        async () =>
          (await wsLog()).received.filter((r) => r.message.type === 'ping').length === i + 1,
      );
      await realWait(30); // the pong arrives
    }
    await vi.advanceTimersByTimeAsync(10_000);
    expect(channel.getState().isConnected).toBe(true);
    expect(await upgrades()).toHaveLength(1);
  });
});

describe('answers the user gave', () => {
  it('an approval answer sent while the socket is closed goes out after the reconnect', async () => {
    await gateway.fake.control('POST', '/__test/ws/refuse', { count: 1 });
    useFakeTimers();
    channel.start();
    await until(() => channel.reconnectPending);
    const answer = { type: 'approval_response', payload: { token: 'ap-1', approved: true } };
    expect(channel.send(answer)).toBe(true);
    expect(channel.send({ type: 'ping' })).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    await opened();
    await until(async () =>
      (await wsLog()).received.some((r) => r.message.type === 'approval_response'),
    );
    expect((await wsLog()).received.map((r) => r.message)).toContainEqual(answer);
  });

  it('sendWhenOpen fails when the channel is switched off before the socket is back', async () => {
    await gateway.fake.control('POST', '/__test/ws/refuse', { count: 1 });
    useFakeTimers();
    channel.start();
    await until(() => channel.reconnectPending);
    const pending = channel.sendWhenOpen({
      type: 'session_delete_confirm_response',
      payload: { token: 'd1', confirmed: false },
    });
    channel.stop();
    await expect(pending).rejects.toThrow();
  });
});
