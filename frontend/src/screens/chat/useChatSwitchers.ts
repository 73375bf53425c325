// The chat page's two keyboard switchers: agents (most recent first) and the current agent's
// sessions (as the sidebar's tree, generating ones first).
import type { MutableRefObject } from 'react';
import { useTranslation } from 'react-i18next';
import {
  RECENT_AGENTS_KEY,
  RECENT_SESSIONS_KEY,
  agentManager,
  readRecentIds,
  type Agent,
  type Session,
} from '../../chat';
import { showToast } from '../../ui/toast';
import { buildSessionTree, flattenSessionTree } from './sessionTree';
import { orderAgentsForSwitcher, recentTarget } from './switcher';
import { useCycleSwitchers, type SwitcherItem } from './useCycleSwitchers';

export interface ChatSwitcherDeps {
  agents: readonly Agent[];
  sessions: readonly Session[];
  running: boolean;
  agentShortcut: string;
  sessionShortcut: string;
  selectedRef: MutableRefObject<Session | null>;
  pickAgent: (agent: Agent) => void;
  selectSession: (session: Session, agent: Agent) => void;
}

export function useChatSwitchers({
  agents,
  sessions,
  running,
  agentShortcut,
  sessionShortcut,
  selectedRef,
  pickAgent,
  selectSession,
}: ChatSwitcherDeps) {
  const { t } = useTranslation();
  return useCycleSwitchers([
    {
      kind: 'agent',
      active: agents.length >= 2,
      shortcut: agentShortcut,
      items: () =>
        orderAgentsForSwitcher(
          agentManager.getAgents(),
          readRecentIds(RECENT_AGENTS_KEY),
          agentManager.getCurrentAgent()?.id ?? null,
        ).map((agent): SwitcherItem => ({
          id: agent.id,
          title: agent.name,
          avatar: agent.avatar,
          generating: agent.isLoading,
          unread: agent.unreadCount,
          current: agent.isCurrent,
        })),
      targetIndex: () => -1,
      confirm: (item) => {
        const agent = agentManager.getAgent(item.id);
        if (agent) pickAgent(agent);
      },
    },
    {
      kind: 'session',
      active: sessions.length >= 2 && !running,
      shortcut: sessionShortcut,
      items: () =>
        flattenSessionTree(
          buildSessionTree(agentManager.getCurrentAgent()?.sessions ?? [], {
            generatingFirst: true,
          }),
        ).map(({ session, depth }): SwitcherItem => ({
          id: session.id,
          title: session.title || t('chat.newSessionTitle'),
          depth,
          generating: session.isLoading,
          unread: session.unreadCount,
          current: session.id === selectedRef.current?.id,
        })),
      targetIndex: (items) => {
        const id = recentTarget(
          readRecentIds(RECENT_SESSIONS_KEY),
          items.map((i) => i.id),
          selectedRef.current?.id ?? null,
        );
        return id ? items.findIndex((i) => i.id === id) : -1;
      },
      confirm: (item) => {
        const agent = agentManager.getCurrentAgent();
        const session = agent?.getSession(item.id);
        if (!agent || !session) return;
        showToast(t('chat.sessionSwitcher.switched', { title: item.title }), 'success', 1500);
        selectSession(session, agent);
      },
    },
  ]);
}
