// The remote access section's reading of the relay status.
import type { RelayStatus } from '../../gateway';

export type RelayState = 'notEnabled' | 'online' | 'failed' | 'connecting' | 'linkedOff';

export const FAILED_AFTER = 3;

export function relayState(status: RelayStatus): RelayState {
  if (!status.paired) return 'notEnabled';
  if (status.connected) return 'online';
  if (!status.enabled) return 'linkedOff';
  return (status.failureCount ?? 0) >= FAILED_AFTER ? 'failed' : 'connecting';
}
