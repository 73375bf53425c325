import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from './platform.fakeBridge';

async function loadPet() {
  vi.resetModules();
  return import('../src/pet');
}

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe('pet helpers in the desktop program', () => {
  let fake: FakeBridge;
  let pet: Awaited<ReturnType<typeof loadPet>>;
  let enabled: boolean;
  let pref: string | null;
  let theme: string | null;

  beforeEach(async () => {
    fake = installFakeBridge('main');
    enabled = false;
    pref = null;
    theme = null;
    // The native state as the shell keeps it.
    fake.handlers.set('get_pet_enabled', () => enabled);
    fake.handlers.set('set_pet_enabled', (a) => {
      enabled = a.enabled as boolean;
      fake.fire('pet-enabled-changed', enabled);
      return null;
    });
    fake.handlers.set('get_pet_skin_pref', () => pref ?? 'auto');
    fake.handlers.set('set_pet_skin_pref', (a) => {
      pref = a.pref as string;
      return null;
    });
    fake.handlers.set('set_pet_theme', (a) => {
      theme = a.theme as string;
      return null;
    });
    fake.handlers.set('get_pet_skin', () => (pref && pref !== 'auto' ? pref : (theme ?? 'light')));
    pet = await loadPet();
  });

  it('reads and sets the enabled state with the exact arguments', async () => {
    await expect(pet.getPetEnabled()).resolves.toBe(false);
    await pet.setPetEnabled(true);
    expect(fake.calls.at(-1)).toEqual({ cmd: 'set_pet_enabled', args: { enabled: true } });
    expect(pet.cachedPetEnabled()).toBe(true);
    await pet.disablePet();
    expect(enabled).toBe(false);
    expect(pet.cachedPetEnabled()).toBe(false);
  });

  it('answers the last known state when reading fails, and rethrows a failed change', async () => {
    await pet.setPetEnabled(true);
    fake.handlers.set('get_pet_enabled', () => {
      throw 'boom';
    });
    await expect(pet.getPetEnabled()).resolves.toBe(true);
    expect(errors).toHaveBeenCalledWith('获取桌宠状态失败:', 'boom');
    fake.handlers.set('set_pet_enabled', () => {
      throw '显示桌宠失败: no display';
    });
    await expect(pet.setPetEnabled(false)).rejects.toBe('显示桌宠失败: no display');
    expect(errors).toHaveBeenCalledWith('设置桌宠状态失败:', '显示桌宠失败: no display');
    expect(pet.cachedPetEnabled()).toBe(true);
  });

  it('follows changes made in other windows', async () => {
    const seen: boolean[] = [];
    const off = pet.onPetEnabledChanged((v) => seen.push(v));
    await Promise.resolve();
    await Promise.resolve();
    fake.fire('pet-enabled-changed', true);
    expect(seen).toEqual([true]);
    expect(pet.cachedPetEnabled()).toBe(true);
    off();
    fake.fire('pet-enabled-changed', false);
    expect(seen).toEqual([true]);
  });

  it('shows the pet again at page start only when it is enabled', async () => {
    await pet.reapplyPetEnabled();
    expect(fake.calls.map((c) => c.cmd)).toEqual(['get_pet_enabled']);
    enabled = true;
    await pet.reapplyPetEnabled();
    expect(fake.calls.slice(1)).toEqual([
      { cmd: 'get_pet_enabled', args: {} },
      { cmd: 'set_pet_enabled', args: { enabled: true } },
    ]);
  });

  it('sets the skin preference and theme and reads the effective skin', async () => {
    await expect(pet.getPetSkinPref()).resolves.toBe('auto');
    await expect(pet.getPetSkin()).resolves.toBe('light');
    await pet.reportPetTheme('cyan');
    await expect(pet.getPetSkin()).resolves.toBe('cyan');
    await pet.setPetSkinPref('dark');
    expect(fake.calls.at(-1)).toEqual({ cmd: 'set_pet_skin_pref', args: { pref: 'dark' } });
    await expect(pet.getPetSkin()).resolves.toBe('dark');
    const skins: string[] = [];
    const off = pet.onPetSkinChanged((s) => skins.push(s));
    await Promise.resolve();
    await Promise.resolve();
    fake.fire('pet-skin-changed', 'summer');
    off();
    expect(skins).toEqual(['summer']);
  });

  it.each([
    ['getPetSkinPref', 'get_pet_skin_pref', '获取桌宠皮肤偏好失败:', 'auto'],
    ['getPetSkin', 'get_pet_skin', '获取桌宠皮肤失败:', null],
    ['reportPetTheme', 'set_pet_theme', '同步桌宠主题失败:', undefined],
    ['setPetSkinPref', 'set_pet_skin_pref', '设置桌宠皮肤偏好失败:', undefined],
  ] as const)('%s logs a failure and answers %j', async (fn, cmd, text, want) => {
    fake.handlers.delete(cmd);
    const call = pet[fn] as (arg?: string) => Promise<unknown>;
    await expect(call('dark')).resolves.toBe(want);
    expect(errors).toHaveBeenCalledWith(text, `${cmd} is not available in this build`);
  });

  it('logs a failed re-apply without throwing', async () => {
    enabled = true;
    fake.handlers.set('set_pet_enabled', () => {
      throw '创建桌宠窗口失败: gone';
    });
    await expect(pet.reapplyPetEnabled()).resolves.toBeUndefined();
    expect(errors).toHaveBeenCalledWith('初始化桌宠失败:', '创建桌宠窗口失败: gone');
  });
});

describe('pet helpers in a web page', () => {
  it('never throw but a change, and answer the neutral values', async () => {
    const pet = await loadPet();
    await expect(pet.getPetEnabled()).resolves.toBe(false);
    await expect(pet.getPetSkinPref()).resolves.toBe('auto');
    await expect(pet.getPetSkin()).resolves.toBeNull();
    await expect(pet.reapplyPetEnabled()).resolves.toBeUndefined();
    expect(typeof pet.onPetEnabledChanged(() => {})).toBe('function');
    await expect(pet.setPetEnabled(true)).rejects.toThrow('is not available in web mode');
  });
});
