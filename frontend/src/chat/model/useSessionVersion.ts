// Re-renders a view of a session on the session's update notices, at most once per frame.
import { useEffect, useState } from 'react';
import { frameBatch } from './frameBatch';
import type { Session } from './Session';

export function useSessionVersion(session: Session): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const batch = frameBatch(() => setVersion((v) => v + 1));
    const off = session.addUpdateListener(batch.request);
    return () => {
      off();
      batch.cancel();
    };
  }, [session]);
  return version;
}
