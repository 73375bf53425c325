// The page side of the desktop pet's native state: whether it is enabled and which skin it
// wears. Every helper copes with its own failure, so a screen can call them without guarding;
// in the web form (no pet) they fail quietly the same way.
import { invokeCommand, listenPayload } from '../platform';

export const PET_ENABLED_CHANGED = 'pet-enabled-changed';
export const PET_SKIN_CHANGED = 'pet-skin-changed';

// The last state this page learned; each window's page keeps its own.
let petEnabledCache = false;

export async function getPetEnabled(): Promise<boolean> {
  try {
    petEnabledCache = (await invokeCommand<boolean>('get_pet_enabled')) === true;
  } catch (e) {
    console.error('获取桌宠状态失败:', e);
  }
  return petEnabledCache;
}

export async function setPetEnabled(enabled: boolean): Promise<void> {
  try {
    await invokeCommand('set_pet_enabled', { enabled });
    petEnabledCache = enabled;
  } catch (e) {
    console.error('设置桌宠状态失败:', e);
    throw e;
  }
}

export function disablePet(): Promise<void> {
  return setPetEnabled(false);
}

/** Shows the pet again when it is enabled (run once when a window's page starts). */
export async function reapplyPetEnabled(): Promise<void> {
  try {
    if (await getPetEnabled()) await invokeCommand('set_pet_enabled', { enabled: true });
  } catch (e) {
    console.error('初始化桌宠失败:', e);
  }
}

export function onPetEnabledChanged(callback: (enabled: boolean) => void): () => void {
  try {
    return listenPayload<boolean>(PET_ENABLED_CHANGED, (enabled) => {
      petEnabledCache = enabled;
      callback(enabled);
    });
  } catch (e) {
    console.error('监听桌宠状态变更失败:', e);
    return () => {};
  }
}

export async function reportPetTheme(theme: string): Promise<void> {
  try {
    await invokeCommand('set_pet_theme', { theme });
  } catch (e) {
    console.error('同步桌宠主题失败:', e);
  }
}

export async function setPetSkinPref(pref: string): Promise<void> {
  try {
    await invokeCommand('set_pet_skin_pref', { pref });
  } catch (e) {
    console.error('设置桌宠皮肤偏好失败:', e);
  }
}

export async function getPetSkinPref(): Promise<string> {
  try {
    return await invokeCommand<string>('get_pet_skin_pref');
  } catch (e) {
    console.error('获取桌宠皮肤偏好失败:', e);
    return 'auto';
  }
}

export async function getPetSkin(): Promise<string | null> {
  try {
    return await invokeCommand<string>('get_pet_skin');
  } catch (e) {
    console.error('获取桌宠皮肤失败:', e);
    return null;
  }
}

export function onPetSkinChanged(callback: (skin: string) => void): () => void {
  try {
    return listenPayload<string>(PET_SKIN_CHANGED, callback);
  } catch (e) {
    console.error('监听桌宠皮肤变更失败:', e);
    return () => {};
  }
}

/** The cached enabled state, without asking the native side. */
export function cachedPetEnabled(): boolean {
  return petEnabledCache;
}
