// The web form's version watcher against a loopback server that serves /version.json.
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

const toast = vi.hoisted(() => ({ showToast: vi.fn() }));
vi.mock('../../src/ui/toast', () => toast);

import { startWebVersionWatcher } from '../../src/app/webVersion';
import { until } from '../gateway/fake';

let answer: { status: number; body: string } = { status: 200, body: '{}' };
const asked: string[] = [];
const server = http.createServer((req, res) => {
  asked.push(req.url ?? '');
  res.writeHead(answer.status, {
    'Content-Type': 'application/json',
    'Access-Control-Allow-Origin': '*',
  });
  res.end(answer.body);
});
let origin = '';

beforeAll(async () => {
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));
beforeEach(() => {
  asked.length = 0;
  toast.showToast.mockClear();
});

/** One check, as the page runs it when it becomes visible again. */
async function check(options: { busy?: boolean } = {}) {
  const reload = vi.fn();
  const stop = startWebVersionWatcher({
    isBusy: () => options.busy ?? false,
    buildId: '1.2.1+old',
    origin,
    reload,
  });
  document.dispatchEvent(new Event('visibilitychange'));
  await until(() => asked.length > 0, 15_000);
  await new Promise((r) => setTimeout(r, 100));
  stop();
  return reload;
}

describe('web version watcher', () => {
  it('reloads with a fresh "_v" and tells, when the deployed build differs', async () => {
    answer = { status: 200, body: JSON.stringify({ buildId: '1.2.1+new' }) };
    const reload = await check();
    expect(asked[0]).toMatch(/^\/version\.json\?t=\d+$/);
    expect(reload).toHaveBeenCalledTimes(1);
    expect(new URL(reload.mock.calls[0][0]).searchParams.get('_v')).toMatch(/^[0-9a-z]+$/);
    expect(toast.showToast).toHaveBeenCalledWith(expect.any(String), 'info', 2000);
  });

  it.each([
    ['the same build', { status: 200, body: JSON.stringify({ buildId: '1.2.1+old' }) }, false],
    ['a newer build while a session generates', { status: 200, body: '{"buildId":"x"}' }, true],
    ['an answer without buildId', { status: 200, body: '{"version":"9"}' }, false],
    ['a failed fetch', { status: 500, body: 'oops' }, false],
    ['an answer that is not JSON', { status: 200, body: '<html>' }, false],
  ])('changes nothing for %s', async (_name, served, busy) => {
    answer = served;
    const reload = await check({ busy });
    expect(reload).not.toHaveBeenCalled();
    expect(toast.showToast).not.toHaveBeenCalled();
  });
});
