// The chat page (/chat): the session sidebar of the current agent beside the chat of the selected
// session, or the running view in its place. Its hooks own the rest: which agent and session are
// shown, following the selected session, the models and quota, the agent and session actions,
// the keyboard switchers and the running view's hand-over.
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router-dom';
import styled from 'styled-components';
import { useApp } from '../../app-context/appContext';
import { DEFAULT_SESSION_SWITCH_SHORTCUT } from '../../app-context/shortcuts';
import {
  agentManager,
  attachmentViewer,
  chatViews,
  frameBatch,
  sessionScrollStates,
  useExpansionState,
  type ChatMessage,
  type Session,
} from '../../chat';
import { createLogger } from '../../logging';
import { PurchaseDialog } from './billing/PurchaseDialog';
import { QuotaBar } from './billing/QuotaBar';
import { ChatDialogs, type ChatDialog } from './ChatDialogs';
import { ChatHeader } from './ChatHeader';
import { SwitcherOverlay } from './CycleSwitcher';
import { findModel } from './models';
import { RequirementBoard } from './requirementBoard/RequirementBoard';
import { RunningView } from './runningView';
import { stickToBottom } from './scrolling';
import { Sidebar } from './Sidebar';
import { useAgentActions } from './useAgentActions';
import { useChatModels } from './useChatModels';
import { useChatSelection } from './useChatSelection';
import { useChatSwitchers } from './useChatSwitchers';
import { isNarrowWindow, useNarrow } from './useNarrow';
import { useRunningHandOver, useRunningView } from './useRunningHandOver';
import { useSessionActions } from './useSessionActions';
import { useSessionBinding } from './useSessionBinding';

const log = createLogger('ChatPage');

const DEFAULT_AGENT_SWITCH_SHORTCUT = 'Ctrl+Tab';

/**
 * A function that never changes and calls the latest `fn`: the memoised message list and input
 * take it, so a page re-render leaves them alone.
 */
function useLatest<A extends unknown[]>(fn: (...args: A) => void): (...args: A) => void {
  const latest = useRef(fn);
  latest.current = fn;
  return useCallback((...args: A) => latest.current(...args), []);
}

/**
 * A stable function that asks for `run` at the next frame (or shortly after, if no frame comes),
 * once for all the asks in between.
 */
function useFrameBatch(run: () => void): () => void {
  const latest = useRef(run);
  latest.current = run;
  const [batch] = useState(() => frameBatch(() => latest.current()));
  useEffect(() => batch.cancel, [batch]);
  return batch.request;
}

export function ChatPage() {
  const { t } = useTranslation();
  const app = useApp();
  const [, refresh] = useReducer((x: number) => x + 1, 0);
  // A turn's notices come with every chunk: the page (header, sidebar) takes them once per frame
  // and skips its writes into messages, which the message list follows on its own.
  const refreshForStream = useFrameBatch(refresh);
  const [params, setParams] = useSearchParams();
  const narrow = useNarrow();
  const running = useRunningView();
  const expansion = useExpansionState();
  const { ChatInput, MessageList } = chatViews.get();
  const viewer = attachmentViewer.get().useAttachmentViewer();
  const chatArea = useRef<HTMLDivElement>(null);

  const [collapsed, setCollapsed] = useState(() => isNarrowWindow());
  const [collapsedTree, setCollapsedTree] = useState<ReadonlySet<string>>(new Set());
  const [archiving, setArchiving] = useState(false);
  const [atBottom, setAtBottom] = useState(true);
  const [board, setBoard] = useState<{ open: boolean; highlight: string | null }>({
    open: false,
    highlight: null,
  });
  /** Which dialog of the chat dialogs is asked for; they mount in the slot below. */
  const [dialog, setDialog] = useState<ChatDialog>(null);

  useEffect(
    () => agentManager.subscribe((from) => (from ? refreshForStream() : refresh())),
    [refreshForStream],
  );

  const {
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
  } = useChatSelection({
    chatArea,
    refresh,
    setCollapsed,
    params,
    setParams,
    markColour: `rgba(${app.theme.primaryRgb}, 0.18)`,
  });
  const agentShortcut = app.settings.agentSwitchShortcut || DEFAULT_AGENT_SWITCH_SHORTCUT;
  const sessionShortcut = app.settings.sessionSwitchShortcut || DEFAULT_SESSION_SWITCH_SHORTCUT;

  // A link to a requirement (from the tasks screen) opens the board on it.
  const requirementParam = params.get('requirement');
  useEffect(() => {
    if (!requirementParam) return;
    setBoard({ open: true, highlight: requirementParam });
    if (isNarrowWindow()) setCollapsed(true);
  }, [requirementParam]);

  const { quota, purchase, userModels, systemModels, loadSystemModels, systemMode } = useChatModels(
    selected,
    selectedRef,
  );
  const { load: loadQuota } = quota;
  const generatingId = useSessionBinding({
    selected,
    selectedRef,
    refresh,
    refreshForStream,
    mergeSnapshot: quota.mergeSnapshot,
    scheduleRefresh: quota.scheduleRefresh,
    loadQuota,
  });

  // The input box takes the focus when the selected session is idle.
  useEffect(() => {
    if (!selected || selected.isLoading || running) return;
    const timer = setTimeout(
      () => chatArea.current?.querySelector<HTMLTextAreaElement>('textarea')?.focus(),
      0,
    );
    return () => clearTimeout(timer);
  }, [selected, running]);

  const openFromRunningView = useRunningHandOver({
    running,
    chatArea,
    refresh,
    pickAgent,
    selectSession,
  });
  const { deleteAgent, createAgent, saveAgent } = useAgentActions(pickAgent, clearSelection);
  const { createSession, deleteSession, onRetry, onBranch, onFeedback, submitReport } =
    useSessionActions({ selectedRef, selectSession, clearSelection, refresh, setParams });
  const switchers = useChatSwitchers({
    agents,
    sessions,
    running,
    agentShortcut,
    sessionShortcut,
    selectedRef,
    pickAgent,
    selectSession,
  });

  // ---- header ----

  const switchMode = (session: Session, system: boolean) => {
    session
      .updateModeAndModelAsync(system, null)
      .then(() => {
        if (system) {
          loadSystemModels(session);
          loadQuota();
        }
      })
      .catch((error) => log.error('切换系统模式失败:', error));
  };

  const listActions = {
    onRetry: useLatest(onRetry),
    onBranch: useLatest((message: ChatMessage) => void onBranch(message)),
    onFeedback: useLatest(onFeedback),
    onReport: useLatest((message: ChatMessage) => setDialog({ kind: 'report', message })),
    onImageClick: useLatest((src: string) => viewer.open({ src, name: 'image.png' })),
    onOpenAttachment: useLatest((src: string, name: string) => viewer.open({ src, name })),
  };
  const scrollToBottom = useLatest(() => {
    if (!selected) return;
    sessionScrollStates.markIsAtBottom(selected.id, true);
    stickToBottom(chatArea.current, 1, 200);
  });
  const afterSend = useLatest(() => {
    if (!selected) return;
    sessionScrollStates.markIsAtBottom(selected.id, true);
    stickToBottom(chatArea.current, 3, 500);
  });

  const models = systemMode ? systemModels : userModels;
  const chat = selected ? (
    <>
      <ChatHeader
        session={selected}
        narrow={narrow}
        models={models}
        quota={quota.quota}
        onOpenSidebar={() => {
          setCollapsed(false);
          setBoard((b) => ({ ...b, open: false }));
        }}
        onSwitchMode={(system) => switchMode(selected, system)}
        onFont={() => setDialog({ kind: 'font' })}
        onMemory={() => setDialog({ kind: 'memory' })}
        archiving={archiving}
        setArchiving={setArchiving}
      />
      {systemMode && quota.quota && <QuotaBar quota={quota.quota} onBuy={purchase.show} />}
      <MessageList
        session={selected}
        agentName={currentAgent?.name ?? ''}
        agentAvatar={currentAgent?.avatar}
        generatingMessageId={generatingId}
        expansion={expansion}
        fontScale={app.chatFontScale}
        voiceIdentifier={app.settings.voiceIdentifier}
        onAtBottomChange={setAtBottom}
        {...listActions}
      />
      <ChatInput
        session={selected}
        variant="page"
        atBottom={atBottom}
        onScrollToBottom={scrollToBottom}
        onAfterSend={afterSend}
        tierModel={findModel(models, selected.selectModelId)}
      />
      {archiving && <Overlay className="archiving-overlay">{t('chat.archiving')}</Overlay>}
    </>
  ) : agentsLoading ? (
    <Empty className="chat-loading">{t('chat.loadingData')}</Empty>
  ) : (
    <Empty className="chat-empty">
      <div className="icon">💬</div>
      <div>{t('chat.selectOrCreateSession')}</div>
      <OpenSidebar
        type="button"
        onClick={() => {
          setCollapsed(false);
          setBoard((b) => ({ ...b, open: false }));
        }}
      >
        {t('chat.sessions')}
      </OpenSidebar>
    </Empty>
  );

  return (
    <Page className="new-chat-page" data-dialog={dialog?.kind ?? ''}>
      {viewer.viewer}
      {running ? (
        <RunningSlot className="running-view-slot">
          <RunningView onOpenSession={openFromRunningView} />
        </RunningSlot>
      ) : (
        <>
          <Sidebar
            agents={agents}
            currentAgent={currentAgent}
            sessions={sessions}
            selectedId={selected?.id ?? null}
            loadingSessions={sessionsLoading || (!!currentAgent && !currentAgent.hasLoadedSessions)}
            collapsed={collapsed}
            narrow={narrow}
            agentShortcut={agentShortcut}
            sessionShortcut={sessionShortcut}
            collapsedTree={collapsedTree}
            onToggleTree={(id) =>
              setCollapsedTree((old) => {
                const next = new Set(old);
                if (next.has(id)) next.delete(id);
                else next.add(id);
                return next;
              })
            }
            onPickAgent={pickAgent}
            onNewAgent={() => setDialog({ kind: 'newAgent' })}
            onViewAgent={() => setDialog({ kind: 'agent' })}
            onDeleteAgent={() => void deleteAgent()}
            onNewSession={() => void createSession()}
            onSelectSession={(session) => currentAgent && selectSession(session, currentAgent)}
            onDeleteSession={(session) => void deleteSession(session)}
            onCollapse={setCollapsed}
            boardButton={
              <BoardButton
                type="button"
                data-testid="board-button"
                onClick={() => {
                  setBoard({ open: true, highlight: null });
                  if (narrow) setCollapsed(true);
                }}
              >
                📋 {t('chat.requirementBoard.button')}
              </BoardButton>
            }
          />
          <ChatArea ref={chatArea} className="chat-area">
            {chat}
          </ChatArea>
        </>
      )}
      <RequirementBoard
        open={board.open}
        agentId={currentAgent?.id ?? null}
        highlightId={board.highlight}
        onClose={() => setBoard({ open: false, highlight: null })}
        onOpenAttachment={viewer.open}
      />
      <PurchaseDialog purchase={purchase} onPaidRefresh={loadQuota} />
      <ChatDialogs
        dialog={dialog}
        onClose={() => setDialog(null)}
        selected={selected}
        currentAgent={currentAgent}
        saveAgent={saveAgent}
        createAgent={createAgent}
        submitReport={submitReport}
      />
      {switchers.open && (
        <SwitcherOverlay
          open={switchers.open}
          onHighlight={switchers.highlight}
          onChoose={switchers.choose}
          onClose={switchers.close}
        />
      )}
    </Page>
  );
}

export default ChatPage;

const Page = styled.div`
  position: relative;
  display: flex;
  height: 100%;
  min-height: 0;
  overflow: hidden;
  background: ${({ theme }) => theme.background};
`;
const ChatArea = styled.main`
  position: relative;
  flex: 1;
  min-width: 0;
  display: flex;
  flex-direction: column;
  background: ${({ theme }) => theme.background};
`;
const BoardButton = styled.button`
  height: 34px;
  padding: 0 10px;
  border: 1px solid ${({ theme }) => theme.border};
  border-radius: 10px;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  font-size: 13px;
  white-space: nowrap;
  cursor: pointer;
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;
const RunningSlot = styled.div`
  flex: 1;
  min-width: 0;
`;
const Empty = styled.div`
  flex: 1;
  display: flex;
  flex-direction: column;
  align-items: center;
  justify-content: center;
  gap: 10px;
  color: ${({ theme }) => theme.textSecondary};
  font-size: 14px;
  .icon {
    font-size: 44px;
  }
`;
const OpenSidebar = styled.button`
  height: 32px;
  padding: 0 16px;
  border: 1px solid ${({ theme }) => theme.primary};
  border-radius: 8px;
  background: transparent;
  color: ${({ theme }) => theme.primary};
  cursor: pointer;
`;
const Overlay = styled.div`
  position: absolute;
  inset: 0;
  z-index: 20;
  display: flex;
  align-items: center;
  justify-content: center;
  background: rgba(0, 0, 0, 0.25);
  color: #fff;
  font-size: 15px;
`;
