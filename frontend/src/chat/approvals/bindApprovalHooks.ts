// The main window's approval wiring: every generating session gets hooks that put its request
// into the queue (with the chime) and take it out again; a session that stops generating, or is
// no longer listed, loses them and its queue entry.
import type { AgentManager } from '../model/AgentManager';
import type { Session } from '../model/Session';
import type { ApprovalQueue } from './ApprovalQueue';

export function bindApprovalHooks(
  manager: AgentManager,
  queue: ApprovalQueue,
  playSound: () => void = () => {},
): () => void {
  const bound = new Map<Session, () => void>();

  const unbind = (session: Session) => {
    const off = bound.get(session);
    if (!off) return;
    bound.delete(session);
    off();
    session.setOnApprovalRequest(null);
    session.setOnApprovalDismissed(null);
    queue.dequeue(session);
  };

  const bind = (session: Session) => {
    if (bound.has(session)) return;
    session.setOnApprovalRequest(({ command, errorMessage }) => {
      queue.enqueue({ session, command, errorMessage });
      playSound();
    });
    session.setOnApprovalDismissed(() => queue.dequeue(session));
    bound.set(
      session,
      session.subscribe((notice) => {
        if (notice.type === 'update' && !session.isLoading) unbind(session);
      }),
    );
  };

  const follow = (session: Session) => {
    if (session.isLoading) bind(session);
    else unbind(session);
  };

  const sync = () => {
    const listed = new Set(manager.getLoadedSessions());
    for (const session of listed) follow(session);
    for (const session of [...bound.keys()]) if (!listed.has(session)) unbind(session);
  };

  const offManager = manager.subscribe(sync);
  // Manager notices skip sessions that are not current: their own updates bind them.
  const offSessions = manager.observeSessions(follow);
  sync();
  return () => {
    offManager();
    offSessions();
    for (const session of [...bound.keys()]) unbind(session);
  };
}
