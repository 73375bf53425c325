export {
  getPetEnabled,
  setPetEnabled,
  disablePet,
  reapplyPetEnabled,
  onPetEnabledChanged,
  reportPetTheme,
  setPetSkinPref,
  getPetSkinPref,
  getPetSkin,
  onPetSkinChanged,
  cachedPetEnabled,
  PET_ENABLED_CHANGED,
  PET_SKIN_CHANGED,
} from './petBridge';
export { exposeDesktopHooks } from './desktopHooks';
export { startPetChatBridge } from './chat/mainSide';
export type { PetChatSnapshot } from './chat/snapshot';
