import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from './platform.fakeBridge';

// The desktop test is made once when the module is evaluated, so each form gets a fresh copy.
async function loadPlatform() {
  vi.resetModules();
  return import('../src/platform');
}

afterEach(() => {
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe('host system', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows'],
    // "win" is tested first: "Darwin" contains it, so a Mac that names Darwin counts as Windows.
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X) Darwin/23', 'windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15', 'macos'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
    ['Mozilla/5.0 (X11; FreeBSD amd64)', 'linux'],
    ['curl/8.0', 'unknown'],
    [undefined, 'unknown'],
  ])('%s → %s', async (ua, want) => {
    const p = await loadPlatform();
    expect(p.hostSystemFrom(ua)).toBe(want);
  });
});

describe('web form', () => {
  let p: Awaited<ReturnType<typeof loadPlatform>>;
  beforeEach(async () => {
    p = await loadPlatform();
  });

  it('is not the desktop and switches the desktop features off', () => {
    expect(p.isDesktop).toBe(false);
    expect(p.isWeb).toBe(true);
    expect([p.canManageLocalGateway, p.hasCustomTitleBar, p.usesLocalGatewayDefault]).toEqual([
      false,
      false,
      false,
    ]);
    expect(p.canSelfUpdate).toBe(false);
  });

  it('throws UnsupportedOnWebError from invokeCommand at once, and rejects from the cached form', async () => {
    let thrown: unknown;
    try {
      void p.invokeCommand('get_platform');
    } catch (e) {
      thrown = e;
    }
    expect(thrown).toBeInstanceOf(p.UnsupportedOnWebError);
    expect((thrown as Error).name).toBe('UnsupportedOnWebError');
    expect((thrown as Error).message).toBe(
      '[platform] "invoke(get_platform)" is not available in web mode',
    );
    const cached = p.invokeCommandCached('fv_read_file', { path: '/x' });
    await expect(cached).rejects.toThrow(
      '[platform] "invoke(fv_read_file)" is not available in web mode',
    );
    expect(() => p.appDataPath('workspace')).toThrow(
      '[platform] "appDataPath" is not available in web mode',
    );
  });

  it('falls back to the neutral answers', async () => {
    await expect(p.invokeQuietly('set_window_decorations', { decorations: true })).resolves.toBe(
      undefined,
    );
    const cb = vi.fn();
    const off = p.listenPayload('pet-enabled-changed', cb);
    expect(typeof off).toBe('function');
    off();
    expect(p.isMainWindow()).toBe(true);
    await expect(p.windowShell.isMaximized()).resolves.toBe(false);
    await expect(p.windowShell.toggleMaximize()).resolves.toBe(false);
    await expect(p.windowShell.setDecorations(false)).resolves.toBeUndefined();
    const handler = vi.fn();
    p.windowShell.onResized(handler)();
    window.dispatchEvent(new Event('resize'));
    expect(handler).not.toHaveBeenCalled();
    await expect(p.getMsixInfo()).resolves.toEqual({ isMsix: false, packageFamilyName: null });
    await expect(p.isMsixBuild()).resolves.toBe(false);
  });

  it('opens links in a new tab without an opener', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await p.openExternal('https://example.org/a');
    expect(open).toHaveBeenCalledWith('https://example.org/a', '_blank', 'noopener,noreferrer');
  });
});

describe('desktop form', () => {
  let fake: FakeBridge;
  let p: Awaited<ReturnType<typeof loadPlatform>>;
  beforeEach(async () => {
    fake = installFakeBridge('main');
    p = await loadPlatform();
  });

  it('counts as the desktop when either bridge global is present', async () => {
    expect(p.isDesktop).toBe(true);
    expect(p.hasCustomTitleBar).toBe(true);
    removeFakeBridge();
    (window as unknown as Record<string, unknown>).__VELMARO_IPC__ = {};
    expect((await loadPlatform()).isDesktop).toBe(true);
  });

  it('passes answers and command errors through unchanged', async () => {
    fake.handlers.set('get_platform', () => 'linux');
    fake.handlers.set('fv_read_file', () => {
      throw '读取文件失败: No such file or directory (os error 2)';
    });
    await expect(p.invokeCommand('get_platform')).resolves.toBe('linux');
    expect(fake.calls[0]).toEqual({ cmd: 'get_platform', args: {} });
    await expect(p.invokeCommand('fv_read_file', { path: '/nope' })).rejects.toBe(
      '读取文件失败: No such file or directory (os error 2)',
    );
    await expect(p.invokeCommandCached('fv_read_file', { path: '/nope' })).rejects.toBe(
      '读取文件失败: No such file or directory (os error 2)',
    );
    await expect(p.invokeQuietly('fv_read_file', { path: '/nope' })).resolves.toBeUndefined();
  });

  it('looks the invoke function up once in the cached form', async () => {
    fake.handlers.set('ping', () => 1);
    await p.invokeCommandCached('ping');
    const core = fake.global.core as { invoke: unknown };
    const replaced = vi.fn(async () => 2);
    core.invoke = replaced;
    await expect(p.invokeCommandCached('ping')).resolves.toBe(1);
    expect(replaced).not.toHaveBeenCalled();
    await expect(p.invokeCommand('ping')).resolves.toBe(2);
  });

  it('hands listeners the payload only, and stops them even before the bridge registered them', async () => {
    const got: unknown[] = [];
    const off = p.listenPayload('pet-skin-changed', (v) => got.push(v));
    const early = vi.fn();
    const offEarly = p.listenPayload('pet-skin-changed', early);
    offEarly();
    await Promise.resolve();
    await Promise.resolve();
    fake.fire('pet-skin-changed', 'dark');
    expect(got).toEqual(['dark']);
    expect(early).not.toHaveBeenCalled();
    expect(fake.listenerCount('pet-skin-changed')).toBe(1);
    off();
    fake.fire('pet-skin-changed', 'cyan');
    expect(got).toEqual(['dark']);
    expect(fake.listenerCount('pet-skin-changed')).toBe(0);
  });

  it('asks for the packaged-build facts once however often it is asked', async () => {
    fake.handlers.set('get_msix_info', () => ({ isMsix: false, packageFamilyName: null }));
    const all = await Promise.all(Array.from({ length: 10 }, () => p.getMsixInfo()));
    expect(all.every((a) => a.isMsix === false && a.packageFamilyName === null)).toBe(true);
    await p.isMsixBuild();
    expect(fake.calls.filter((c) => c.cmd === 'get_msix_info')).toHaveLength(1);
  });

  it('answers the unpackaged default when the packaged-build query fails', async () => {
    await expect(p.getMsixInfo()).resolves.toEqual({ isMsix: false, packageFamilyName: null });
  });

  it.each([
    ['main', true],
    ['pet', false],
    ['game', false],
    [undefined, true],
    ['', true],
  ])('isMainWindow with label %j → %s', (label, want) => {
    fake.label = label;
    expect(p.isMainWindow()).toBe(want);
  });

  it('counts the main window when the label cannot be read', () => {
    Object.defineProperty(fake.global.window, 'label', {
      get() {
        throw new Error('gone');
      },
    });
    expect(p.isMainWindow()).toBe(true);
  });

  it('drives the window buttons of the current window', async () => {
    fake.maximized = true;
    await expect(p.windowShell.toggleMaximize()).resolves.toBe(false);
    expect(fake.maximized).toBe(false);
    await expect(p.windowShell.toggleMaximize()).resolves.toBe(true);
    await p.windowShell.minimize();
    await p.windowShell.close();
    expect(fake.windowOps).toEqual(['unmaximize', 'maximize', 'minimize', 'close']);
    await expect(p.windowShell.isMaximized()).resolves.toBe(true);

    fake.handlers.set('set_window_decorations', () => null);
    await p.windowShell.setDecorations(true);
    expect(fake.calls.at(-1)).toEqual({
      cmd: 'set_window_decorations',
      args: { decorations: true },
    });
    // A failure to change the decorations is nobody's concern.
    fake.handlers.delete('set_window_decorations');
    await expect(p.windowShell.setDecorations(false)).resolves.toBeUndefined();

    const resized = vi.fn();
    const off = p.windowShell.onResized(resized);
    window.dispatchEvent(new Event('resize'));
    off();
    window.dispatchEvent(new Event('resize'));
    expect(resized).toHaveBeenCalledTimes(1);
  });

  it('joins the program data folder with the given parts', async () => {
    await expect(p.appDataPath()).resolves.toBe('/home/u/.local/share/com.quorvel.app');
    await expect(p.appDataPath('workspace', 'a')).resolves.toBe(
      '/home/u/.local/share/com.quorvel.app/workspace/a',
    );
  });

  it('opens links with the system default program', async () => {
    await p.openExternal('https://example.org/');
    expect((fake.global.shell as { open: unknown }).open).toHaveBeenCalledWith(
      'https://example.org/',
    );
  });
});
