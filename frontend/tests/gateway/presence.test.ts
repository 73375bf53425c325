// The local gateway detector in the desktop form: the installed check (service check and port
// probe together), the installer's address, the declined-elevation test and the uninstall.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../platform.fakeBridge';

// Each case loads the page's modules afresh: slow on a busy machine.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

type Presence = typeof import('../../src/gateway/presence');

let bridge: FakeBridge;
let presence: Presence;
let logs: Array<[string, string]>;

/** The port probe answers healthy on port 3001 only when `portUp`. */
function stubPorts(portUp: boolean) {
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      if (portUp && url === 'http://localhost:3001/health') {
        return new Response(JSON.stringify({ status: 'ok' }), { status: 200 });
      }
      throw new TypeError('Failed to fetch');
    }),
  );
}

beforeEach(async () => {
  vi.resetModules();
  bridge = installFakeBridge();
  logs = [];
  for (const level of ['info', 'warn', 'error'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      logs.push([level, args.map(String).join(' ')]);
    });
  }
  presence = await import('../../src/gateway/presence');
});

afterEach(() => {
  removeFakeBridge();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const logged = (level: string, text: string) =>
  logs.some(([l, line]) => l === level && line.includes(text));

describe('installed check', () => {
  it.each([
    // service answer, port up, expected, the log line that tells why
    [true, false, true, ['info', 'check service']],
    [true, true, true, ['info', 'check service']],
    [false, true, true, ['warn', 'check_service 报未安装，但端口上有网关在服务，视为已安装']],
    [false, false, false, null],
    ['throws', true, true, ['error', 'check_service']],
    ['throws', false, false, ['error', 'check_service']],
  ] as const)('check_service %s, port up %s → %s', async (service, portUp, expected, line) => {
    stubPorts(portUp);
    bridge.handlers.set('check_service', () => {
      if (service === 'throws') throw 'PowerShell 不可用';
      return service;
    });
    expect(await presence.gatewayPresenceTest()).toBe(expected);
    expect(bridge.calls.filter((c) => c.cmd === 'check_service')).toEqual([
      { cmd: 'check_service', args: { serviceName: 'quorvel-gateway' } },
    ]);
    if (line) expect(logged(line[0], line[1])).toBe(true);
    if (service === 'throws') {
      expect(logged('error', 'PowerShell 不可用')).toBe(true);
      expect(logged('warn', '视为已安装')).toBe(false);
    }
  });

  it('an unexpected exception is a warning and no', async () => {
    bridge.handlers.set('check_service', () => false);
    vi.stubGlobal('fetch', undefined);
    // The probe itself cannot fail outward, so break the pair around it.
    vi.spyOn(Promise, 'all').mockRejectedValueOnce(new Error('boom'));
    expect(await presence.gatewayPresenceTest()).toBe(false);
    expect(logged('warn', '检测服务安装状态失败:')).toBe(true);
  });
});

describe('installer address', () => {
  beforeEach(() => {
    (window as unknown as Record<string, unknown>).__QUORVEL_CONFIG__ = {
      DOWNLOAD_BASE_URL: 'https://dl.example.test/base/',
    };
  });
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>).__QUORVEL_CONFIG__;
  });

  it.each([
    ['windows-x64', 'quorvel-gateway-win.exe'],
    ['windows-arm64', 'quorvel-gateway-win.exe'],
    ['macos-arm64', 'quorvel-gateway-macos-arm64'],
    ['macos-x64', 'quorvel-gateway-macos-x64'],
    ['linux-x64', 'quorvel-gateway-linux'],
    ['linux-arm64', 'quorvel-gateway-linux'],
  ])('host target %s → %s', async (target, file) => {
    bridge.handlers.set('get_host_target', () => target);
    expect(await presence.gatewayInstallerUrl()).toBe(
      `https://dl.example.test/base/installs/${file}`,
    );
  });

  it.each([
    [
      'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15',
      'quorvel-gateway-macos-arm64',
    ],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'quorvel-gateway-linux'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120.0', 'quorvel-gateway-win.exe'],
    ['SomethingElse/1.0', 'quorvel-gateway-win.exe'],
  ])('a failed host target call goes by the user agent %s', async (ua, file) => {
    // No handler: the call rejects, the quiet call answers nothing.
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ua);
    expect(await presence.gatewayInstallerUrl()).toBe(
      `https://dl.example.test/base/installs/${file}`,
    );
  });
});

describe('declined elevation', () => {
  it.each([
    ['已取消管理员授权，操作未执行', true],
    [new Error('失败：已取消管理员授权'), true],
    [{ message: '已取消管理员授权' }, true],
    ['Installer exited with code 1', false],
    [null, false],
  ])('%s → %s', (error, expected) => {
    expect(presence.isElevationDeclined(error)).toBe(expected);
  });
});

describe('uninstall', () => {
  it.each([
    // uninstall answer, presence answers of the checks, outcome, presence checks made
    ['ok', [true, true, false], 'gone', 3],
    ['ok', Array(15).fill(true), 'stillPresent', 15],
    ['已取消管理员授权，操作未执行', [], 'declined', 0],
    ['卸载程序退出码 2', [], 'failed', 0],
  ] as const)('uninstall %s, checks %j → %s', async (answer, checks, outcome, made) => {
    stubPorts(false);
    const queue = [...checks];
    bridge.handlers.set('uninstall_gateway', () => {
      if (answer !== 'ok') throw answer;
      return null;
    });
    bridge.handlers.set('check_service', () => queue.shift() ?? false);
    const waits: number[] = [];
    const result = await presence.uninstallDefaultGateway({
      sleep: async (ms) => void waits.push(ms),
    });
    expect(result.outcome).toBe(outcome);
    expect(bridge.calls.filter((c) => c.cmd === 'check_service')).toHaveLength(made);
    if (made > 0) expect(waits).toEqual([1500, ...Array(made - 1).fill(1000)]);
  });
});

describe('outside the desktop program', () => {
  it('answers no, calls nothing, and refuses to uninstall', async () => {
    removeFakeBridge();
    vi.resetModules();
    const web: Presence = await import('../../src/gateway/presence');
    expect(await web.gatewayPresenceTest()).toBe(false);
    await expect(web.uninstallGateway()).rejects.toThrow('当前环境不支持卸载默认网关');
    expect(bridge.calls).toEqual([]);
  });
});
