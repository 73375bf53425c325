// Re-renders a view of a session on the session's update notices, at most once per frame.
import { useEffect, useState } from 'react';
import type { Session } from './Session';

export function useSessionVersion(session: Session): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    let frame = 0;
    const off = session.addUpdateListener(() => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        setVersion((v) => v + 1);
      });
    });
    return () => {
      off();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [session]);
  return version;
}
