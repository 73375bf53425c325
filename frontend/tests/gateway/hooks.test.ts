import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatchDataChanged, useDataChanged } from '../../src/gateway/dataChanged';
import { useWebSocket, type UseWebSocketResult } from '../../src/gateway/useWebSocket';
import { withFakeGateway } from './fake';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const gateway = withFakeGateway({ signIn: true });
let root: Root;

beforeEach(async () => {
  root = createRoot(document.createElement('div'));
});
afterEach(async () => {
  await act(async () => root.unmount());
});

async function settle(check: () => boolean) {
  for (let i = 0; i < 200 && !check(); i++) {
    await act(async () => {
      await new Promise((r) => setTimeout(r, 20));
    });
  }
  expect(check()).toBe(true);
}

describe('useWebSocket', () => {
  it('connects while enabled, re-renders with the state, and closes with 1000 when switched off', async () => {
    let result: UseWebSocketResult | null = null;
    let renders = 0;
    const Probe = ({ enabled }: { enabled: boolean }) => {
      result = useWebSocket(enabled);
      renders += 1;
      return null;
    };
    await act(async () => root.render(createElement(Probe, { enabled: true })));
    await settle(() => result!.isConnected);
    const rendersConnected = renders;
    const heard = vi.fn();
    result!.subscribe('session_switch', heard);
    await act(async () => {
      await gateway.fake.control('POST', '/__test/ws/push', {
        message: { type: 'session_switch', payload: { sessionId: 's1' } },
      });
    });
    await settle(() => result!.lastMessage?.type === 'session_switch');
    expect(heard).toHaveBeenCalledOnce();
    // A message is read, not rendered: a streamed turn brings dozens a second.
    expect(renders).toBe(rendersConnected);
    await act(async () => root.render(createElement(Probe, { enabled: false })));
    expect(result!.isConnected).toBe(false);
    const closes = async () =>
      (
        await gateway.fake.control<{ closes: Array<{ code: number }> }>(
          'GET',
          '/__test/ws/received',
        )
      ).closes;
    await settle(() => true);
    await act(async () => {
      for (let i = 0; i < 50 && (await closes()).length === 0; i++)
        await new Promise((r) => setTimeout(r, 20));
    });
    expect((await closes())[0].code).toBe(1000);
  });

  it('the page coming back online reconnects at once', async () => {
    await gateway.fake.control('POST', '/__test/ws/refuse', { count: 1 });
    let result: UseWebSocketResult | null = null;
    const Probe = () => {
      result = useWebSocket(true);
      return null;
    };
    await act(async () => root.render(createElement(Probe)));
    const upgrades = async () => (await gateway.fake.requests((r) => r.upgrade === true)).length;
    for (let i = 0; i < 50 && (await upgrades()) < 1; i++)
      await new Promise((r) => setTimeout(r, 20));
    await act(async () => {
      await new Promise((r) => setTimeout(r, 50));
      window.dispatchEvent(new Event('online'));
    });
    await settle(() => result!.isConnected);
    expect(await upgrades()).toBe(2);
  });
});

describe('useDataChanged', () => {
  it('calls the latest handler for the resources it names only', async () => {
    const first = vi.fn();
    const second = vi.fn();
    const Probe = ({ handler }: { handler: (d: unknown) => void }) => {
      useDataChanged(['task', 'session'], handler);
      return null;
    };
    await act(async () => root.render(createElement(Probe, { handler: first })));
    dispatchDataChanged({ resource: 'task', action: 'update' });
    dispatchDataChanged({ resource: 'quota', action: 'update' });
    await act(async () => root.render(createElement(Probe, { handler: second })));
    dispatchDataChanged({ resource: 'session', action: 'delete' });
    expect(first.mock.calls).toEqual([[{ resource: 'task', action: 'update' }]]);
    expect(second.mock.calls).toEqual([[{ resource: 'session', action: 'delete' }]]);
  });
});
