// The chat page and the running view (the cards of every generating session) take turns in the
// same place: a card, or a "session_switch" from elsewhere, opens its session here, and the chat
// keeps to the end of its list when it comes back.
import { useCallback, useEffect, useRef, useSyncExternalStore, type RefObject } from 'react';
import { runningViewStore } from '../../app-context/runningViewStore';
import { agentManager, type Agent, type Session } from '../../chat';
import { createLogger } from '../../logging';
import { stickToBottom } from './scrolling';
import { subscribeSessionSwitch } from './sessionSwitchBus';

const log = createLogger('ChatPage');

export function useRunningView(): boolean {
  return useSyncExternalStore(runningViewStore.subscribe, () => runningViewStore.isRunningView);
}

export interface HandOverDeps {
  running: boolean;
  chatArea: RefObject<HTMLDivElement>;
  refresh: () => void;
  pickAgent: (agent: Agent) => void;
  selectSession: (session: Session, agent: Agent) => void;
}

/** Answers what a running view's card calls to open its session. */
export function useRunningHandOver({
  running,
  chatArea,
  refresh,
  pickAgent,
  selectSession,
}: HandOverDeps): (session: Session) => void {
  const wasRunning = useRef(running);
  const handedOver = useRef(false);
  useEffect(() => {
    const before = wasRunning.current;
    wasRunning.current = running;
    if (!before || running) return;
    if (handedOver.current) {
      handedOver.current = false;
      return stickToBottom(chatArea.current, 30, 2000);
    }
    refresh();
    return stickToBottom(chatArea.current, 1, 10 * 17);
  }, [running, chatArea, refresh]);

  /** Shows a session of any agent: the running view's cards and "session_switch" use it. */
  const openSession = useCallback(
    async (sessionId: string, agentId?: string | null) => {
      const agent =
        (agentId ? agentManager.getAgent(agentId) : null) ??
        agentManager.findAgentOfSession(sessionId);
      if (!agent) {
        log.warn(`[SessionSwitch] 找不到会话 ${sessionId} 所属 agent`);
        return;
      }
      pickAgent(agent);
      await agent.loadSessionsAsync();
      let session = agent.getSession(sessionId);
      if (!session) {
        await agent.reloadSessionsAsync();
        session = agent.getSession(sessionId);
      }
      if (!session) {
        log.warn(`[SessionSwitch] 会话 ${sessionId} 不存在`);
        return;
      }
      selectSession(session, agent);
    },
    [pickAgent, selectSession],
  );

  useEffect(
    () =>
      subscribeSessionSwitch(async ({ sessionId, agentId }) => {
        runningViewStore.set(false);
        await openSession(sessionId, agentId);
      }),
    [openSession],
  );

  const openFromRunningView = useCallback(
    (session: Session) => {
      handedOver.current = true;
      runningViewStore.set(false);
      void openSession(session.id, session.agentId);
    },
    [openSession],
  );

  return openFromRunningView;
}
