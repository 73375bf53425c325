// Re-renders a view of a session on the session's update notices, at most once per frame.
import { useEffect, useState } from 'react';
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
  useEffect(() => {
    const batch = frameBatch(() => setVersion((v) => v + 1));
    const off = session.addUpdateListener((messageWrite) => {
      if (withMessageWrites || !messageWrite) batch.request();
    });
    return () => {
      off();
      batch.cancel();
    };
  }, [session, withMessageWrites]);
  return version;
}
