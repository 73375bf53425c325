// The login screen's side of the local gateway: whether the screen tests for it at all. The
// test, the installation and the upgrade behind the panels are the gateway flow's (installFlow.ts).
import { STORAGE_KEYS } from '../../gateway/connection';
import { readStored } from '../../gateway/storage';

export type { Installed, LoginPanel } from './installFlow';

export function hasSavedGatewayConfigs(): boolean {
  try {
    const parsed: unknown = JSON.parse(readStored(STORAGE_KEYS.gatewayConfigs) || '[]');
    return Array.isArray(parsed) && parsed.length > 0;
  } catch {
    return false;
  }
}
