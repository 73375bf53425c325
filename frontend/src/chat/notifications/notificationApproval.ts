// The desktop notification's allow or deny answer: the loaded session waiting for the token
// sends it and closes its dialog.
import { createLogger } from '../../logging';
import { listenPayload } from '../../platform';
import type { AgentManager } from '../model/AgentManager';

const log = createLogger('AppContext');

export function handleNotificationApproval(
  manager: AgentManager,
  payload: { token?: unknown; approved?: unknown } | null | undefined,
): boolean {
  const token = typeof payload?.token === 'string' ? payload.token : '';
  if (!token) return false;
  const approved = payload?.approved === true;
  let hit = false;
  for (const session of manager.getLoadedSessions()) {
    if (session.resolveApprovalFromNotification(token, approved)) {
      hit = true;
      break;
    }
  }
  log.info('[Notification] 通知审批决定', { token, approved, hit });
  return hit;
}

/** Listens for "notification-approval" (desktop program only); answers the unlisten function. */
export function listenNotificationApprovals(manager: AgentManager): () => void {
  try {
    return listenPayload<{ token?: unknown; approved?: unknown }>('notification-approval', (p) =>
      handleNotificationApproval(manager, p),
    );
  } catch {
    return () => {};
  }
}
