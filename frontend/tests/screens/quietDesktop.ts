// A desktop page for the tests of the local gateway's parts of the sign-in and settings screens:
// the stand-in bridge, a port probe that finds nothing (fetch refuses), and a silent console.
import { vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../platform.fakeBridge';

// Each case loads the page's modules afresh: slow on a busy machine.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

export function quietDesktopPage(): FakeBridge {
  vi.resetModules();
  const bridge = installFakeBridge();
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => {
      throw new TypeError('Failed to fetch');
    }),
  );
  for (const level of ['info', 'warn', 'error', 'debug'] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
  return bridge;
}

export function leaveDesktopPage(): void {
  removeFakeBridge();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
}
