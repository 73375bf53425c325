// What else a sign-out must forget. Models that hold the user's data (agents, sessions, queues)
// register here; every sign-out runs them, also when the gateway could not be told, so the next
// sign-in (perhaps of another account) never starts from the previous user's data.
import { createLogger } from '../logging';

const log = createLogger('Auth');
const cleanups = new Set<() => void>();

/** Registers a cleanup; answers the function that removes it again. */
export function onSignOut(cleanup: () => void): () => void {
  cleanups.add(cleanup);
  return () => cleanups.delete(cleanup);
}

export function runSignOutCleanups(): void {
  for (const cleanup of [...cleanups]) {
    try {
      cleanup();
    } catch (error) {
      log.error('Sign-out cleanup failed:', error);
    }
  }
}
