// The pet: its state shared with the other windows, and its window's page.
import { lazy } from 'react';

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
// The pet window's page, in a chunk of its own: the other windows load only the hooks above.
export const PetPage = lazy(() => import('./PetPage'));
