// Which sessions the running view shows: every generating session and every agent's current
// session, in agent and session order, each once, with the pinned one first.
import type { Agent, Session } from '../../../chat';
import { createLogger } from '../../../logging';

const log = createLogger('RunningView');

export const PINNED_KEY = 'runningView_pinnedSessions';

export interface RunningCard {
  session: Session;
  agent: Agent;
  pinned: boolean;
}

export function runningCards(agents: readonly Agent[], pinned: ReadonlySet<string>): RunningCard[] {
  const seen = new Set<string>();
  const cards: RunningCard[] = [];
  for (const agent of agents) {
    for (const session of agent.sessions ?? []) {
      if (!session.isLoading && !session.isCurrent) continue;
      if (seen.has(session.id)) continue;
      seen.add(session.id);
      cards.push({ session, agent, pinned: pinned.has(session.id) });
    }
  }
  // Stable: the pinned card moves first, the rest keep their order.
  return [...cards.filter((c) => c.pinned), ...cards.filter((c) => !c.pinned)];
}

/** The stored pinned ids; anything unreadable counts as none. */
export function readPinned(): Set<string> {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(PINNED_KEY) ?? '[]');
    return new Set(Array.isArray(value) ? value.filter((id) => typeof id === 'string') : []);
  } catch {
    return new Set();
  }
}

/** Pins `id` alone, or unpins it when it was pinned; stores and answers the new set. */
export function togglePinned(current: ReadonlySet<string>, id: string): Set<string> {
  const next = current.has(id) ? new Set<string>() : new Set([id]);
  try {
    localStorage.setItem(PINNED_KEY, JSON.stringify([...next]));
  } catch (error) {
    log.warn('保存置顶会话失败:', error);
  }
  return next;
}
