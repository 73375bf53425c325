// Which agent and session the chat page shows: loading the agents and the current agent's
// sessions, choosing the agent, selecting a session (from the sidebar, a link with its
// parameters, a search result's jump to a message), and following the gateway's choice.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { SetURLSearchParams } from 'react-router-dom';
import {
  agentManager,
  chooseSession,
  recordRecentAgent,
  recordRecentSession,
  sessionScrollStates,
  type Agent,
  type Session,
} from '../../chat';
import { useDataChanged } from '../../gateway';
import { createLogger } from '../../logging';
import { jumpToMessage } from './messageJump';
import { scrollerIn } from './scrolling';
import { isNarrowWindow } from './useNarrow';

const log = createLogger('ChatPage');

export interface SelectionDeps {
  chatArea: RefObject<HTMLDivElement>;
  refresh: () => void;
  setCollapsed: (collapsed: boolean) => void;
  params: URLSearchParams;
  setParams: SetURLSearchParams;
  /** The background of a message a jump lands on. */
  markColour: string;
}

export function useChatSelection({
  chatArea,
  refresh,
  setCollapsed,
  params,
  setParams,
  markColour,
}: SelectionDeps) {
  const [agentsLoading, setAgentsLoading] = useState(true);
  const [sessionsLoading, setSessionsLoading] = useState(false);
  const [selected, setSelected] = useState<Session | null>(null);
  const selectedRef = useRef<Session | null>(null);
  selectedRef.current = selected;

  const agents = agentManager.getAgents();
  const currentAgent = agentManager.getCurrentAgent();
  const sessions = useMemo(() => currentAgent?.sessions ?? [], [currentAgent?.sessions]);

  useEffect(() => {
    setAgentsLoading(true);
    agentManager
      .loadAgents()
      .catch((error) => log.error('加载 Agent 失败:', error))
      .finally(() => setAgentsLoading(false));
  }, []);

  useDataChanged('session', () => {
    void agentManager.getCurrentAgent()?.reloadSessionsAsync().then(refresh);
  });

  const loadSessionsOf = useCallback(
    (agent: Agent) => {
      if (agent.hasLoadedSessions) return;
      setSessionsLoading(true);
      agent
        .loadSessionsAsync()
        .catch((error) => log.error('加载会话失败:', error))
        .finally(() => {
          setSessionsLoading(false);
          refresh();
        });
    },
    [refresh],
  );

  useEffect(() => {
    if (currentAgent) loadSessionsOf(currentAgent);
  }, [currentAgent, loadSessionsOf]);

  // ---- choosing the agent and the session ----

  const pickAgent = useCallback(
    (agent: Agent) => {
      recordRecentAgent(agent.id);
      if (agent.isCurrent) return;
      agentManager.markCurrentAgent(agent.id);
      agentManager
        .setCurrentAgent(agent.id)
        .catch((error) => log.error('设置当前 Agent 失败:', error));
      // The new agent shows its own current session.
      setSelected(null);
      loadSessionsOf(agent);
    },
    [loadSessionsOf],
  );

  const scrollToMessageOrEnd = useCallback(
    (session: Session, messageId: string | null) => {
      // A jump to a message is the jump effect's, once the message is drawn.
      if (messageId) return;
      setTimeout(() => {
        if (selectedRef.current !== session) return;
        const el = scrollerIn(chatArea.current);
        if (el) el.scrollTop = el.scrollHeight;
      }, 100);
    },
    [chatArea],
  );

  const selectSession = useCallback(
    (session: Session, agent: Agent, messageId: string | null = null) => {
      const previous = selectedRef.current;
      if (previous?.id === session.id) {
        if (previous !== session) setSelected(session);
        return;
      }
      if (isNarrowWindow()) setCollapsed(true);
      // Only within its agent: another agent keeps its own current session.
      agent.selectSession(session);
      // An empty session starts in system mode; whether it is empty is known once its
      // messages are loaded, so a session in custom mode with history keeps its mode.
      const systemModeWhenEmpty = () => {
        if (!session.hasLoadedMessages || session.messages.length > 0 || session.useSystemMode)
          return;
        session.switchToSystemMode().catch((error) => log.error('同步默认系统模式失败:', error));
      };
      selectedRef.current = session;
      setSelected(session);
      recordRecentSession(session.id);
      agent
        .setCurrentSession(session.id)
        .then(() => {
          session.markRead();
          return session.resyncMessages();
        })
        .catch((error) => log.error('标记当前会话失败:', error));
      sessionScrollStates.markIsAtBottom(session.id, true);
      if (session.hasLoadedMessages) systemModeWhenEmpty();
      else
        session
          .loadMessages()
          .then(systemModeWhenEmpty)
          .catch((error) => log.error('加载消息失败:', error));
      scrollToMessageOrEnd(session, messageId);
      refresh();
    },
    [scrollToMessageOrEnd, refresh, setCollapsed],
  );

  const agentIdParam = params.get('agentId');
  const sessionIdParam = params.get('sessionId');
  const messageIdParam = params.get('messageId');

  useEffect(() => {
    if (!agentIdParam || !agentManager.isLoaded) return;
    const agent = agentManager.getAgent(agentIdParam);
    if (agent && !agent.isCurrent) {
      agentManager.markCurrentAgent(agent.id);
      agentManager
        .setCurrentAgent(agent.id)
        .catch((error) => log.error('设置当前 Agent 失败:', error));
      setSelected(null);
    }
  }, [agentIdParam, agents]);

  useEffect(() => {
    if (!currentAgent) return;
    if (agentIdParam && agentIdParam !== currentAgent.id && agentManager.getAgent(agentIdParam))
      return;
    const choice = chooseSession({
      sessions,
      sessionsLoaded: currentAgent.hasLoadedSessions,
      selected,
      sessionId: sessionIdParam,
      messageId: messageIdParam,
    });
    if (choice.select && choice.select !== selected)
      selectSession(
        choice.select,
        currentAgent,
        choice.select.id === sessionIdParam ? messageIdParam : null,
      );
    else if (!choice.select && selected) setSelected(null);
    if (choice.clearParams) setParams({}, { replace: true });
  }, [
    currentAgent,
    sessions,
    selected,
    agentIdParam,
    sessionIdParam,
    messageIdParam,
    selectSession,
    setParams,
  ]);

  // A search result opens its session at the message; a new `_t` jumps again even when the
  // session was already open. Without the message drawn in time the view goes to the end.
  const jumpStamp = params.get('_t');
  const selectedId = selected?.id ?? null;
  useEffect(() => {
    if (!selectedId || !messageIdParam || selectedId !== sessionIdParam) return;
    return jumpToMessage(selectedId, messageIdParam, markColour, (found) => {
      if (!found) {
        const el = scrollerIn(chatArea.current);
        if (el) el.scrollTop = el.scrollHeight;
      }
      setParams({}, { replace: true });
    });
  }, [selectedId, sessionIdParam, messageIdParam, jumpStamp, markColour, setParams, chatArea]);

  const clearSelection = useCallback(() => setSelected(null), []);

  return {
    agentsLoading,
    sessionsLoading,
    selected,
    selectedRef,
    clearSelection,
    agents,
    currentAgent,
    sessions,
    pickAgent,
    selectSession,
  };
}
