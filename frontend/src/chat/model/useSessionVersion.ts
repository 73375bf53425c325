// Re-renders a view of a session on the session's update notices, at most once per frame.
import { useEffect, useRef, useState } from 'react';
import { frameBatch } from './frameBatch';
import type { Session } from './Session';

/**
 * The session's version for a view of it. `withMessageWrites: false` for a view that shows no
 * message content: a streamed turn's writes into its messages then leave it alone.
 */
export function useSessionVersion(
  session: Session,
  { withMessageWrites = true }: { withMessageWrites?: boolean } = {},
): number {
  const [version, setVersion] = useState(0);
  // What the view last rendered from: the listener comes only after the render, and a notice
  // sent in between (a new session's empty first page answered at once) is caught up here.
  const renderedAt = useRef(session.updateCount);
  renderedAt.current = session.updateCount;
  useEffect(() => {
    const batch = frameBatch(() => setVersion((v) => v + 1));
    const off = session.subscribe((notice) => {
      if (notice.type === 'update' && (withMessageWrites || !notice.messageWrite)) batch.request();
    });
    if (session.updateCount !== renderedAt.current) batch.request();
    return () => {
      off();
      batch.cancel();
    };
  }, [session, withMessageWrites]);
  return version;
}
