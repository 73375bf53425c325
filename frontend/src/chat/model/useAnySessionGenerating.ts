// Whether any session of any agent is generating, for the chat ring of the navigation.
import { useEffect, useState } from 'react';
import { agentManager, type AgentManager } from './AgentManager';

export const GENERATING_POLL_MS = 1000;

export function useAnySessionGenerating(manager: AgentManager = agentManager): boolean {
  const [generating, setGenerating] = useState(() => manager.isAnySessionGenerating());
  useEffect(() => {
    // Setting the same value does not re-render.
    const check = () => setGenerating(manager.isAnySessionGenerating());
    check();
    const offManager = manager.subscribe(check);
    const offSessions = manager.observeSessions(check);
    const timer = setInterval(check, GENERATING_POLL_MS);
    return () => {
      offManager();
      offSessions();
      clearInterval(timer);
    };
  }, [manager]);
  return generating;
}
