// The chat page (/chat): the session sidebar of the current agent beside the chat of the selected
// session. It owns which agent and session are shown, their management, the keyboard switchers,
// the message actions' outcomes and the hand-over to and from the running view.
import {
  useCallback,
  useEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  useSyncExternalStore,
} from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useSearchParams } from 'react-router-dom';
import styled from 'styled-components';
import { useApp } from '../../app-context/appContext';
import { runningViewStore } from '../../app-context/runningViewStore';
import { DEFAULT_SESSION_SWITCH_SHORTCUT } from '../../app-context/shortcuts';
import {
  RECENT_AGENTS_KEY,
  RECENT_SESSIONS_KEY,
  agentManager,
  chooseSession,
  readRecentIds,
  recordRecentAgent,
  recordRecentSession,
  registerSendErrorRules,
  runQueue,
  sendWithRecovery,
  type Agent,
  type ChatMessage,
  type InputAttachment,
  type Session,
} from '../../chat';
import {
  AgentDetailsDialog,
  FontDialog,
  MemoryDialog,
  NewAgentDialog,
  ReportDialog,
} from '../../chat/dialogs';
import { ChatInput, putBackDraft } from '../../chat/input';
import { MessageList } from '../../chat/messages/MessageList';
import { useExpansionState } from '../../chat/messages/expansion';
import { sessionScrollStates } from '../../chat/messages/scrollState';
import { frameBatch } from '../../chat/model/frameBatch';
import { modelsApi, sessionsApi, useDataChanged } from '../../gateway';
import { createLogger } from '../../logging';
import { showConfirm } from '../../ui/confirm';
import { showToast } from '../../ui/toast';
import { AvatarUploadError, storedAvatar } from './agentSaving';
import { ChatHeader } from './ChatHeader';
import { SwitcherOverlay } from './CycleSwitcher';
import { useCycleSwitchers, type SwitcherItem } from './useCycleSwitchers';
import { submitFeedback, type FeedbackValue } from './feedback';
import {
  findModel,
  normaliseList,
  normaliseSystemModel,
  normaliseUserModel,
  type MenuModel,
} from './models';
import { retryMessage } from './retry';
import { subscribeSessionSwitch } from './sessionSwitchBus';
import { buildSessionTree, collectDescendants, flattenSessionTree } from './sessionTree';
import { Sidebar } from './Sidebar';
import { RunningView } from './runningView';
import { orderAgentsForSwitcher, recentTarget } from './switcher';
import { useChatQuota } from '../billing/useQuota';
import { QuotaBar } from '../billing/QuotaBar';
import { PurchaseDialog } from '../billing/PurchaseDialog';
import { usePurchase } from '../billing/usePurchase';
import { createSystemBusyPrompt, handleSendError } from '../billing/sendErrors';
import { classifySystemBusy } from '../billing/errors';
import { checkSystemList } from '../models/systemList';
import { isNarrowWindow, useNarrow } from './useNarrow';
import { jumpToMessage } from './messageJump';
import { useAttachmentViewer } from '../../chat/attachments/AttachmentViewer';
import { RequirementBoard } from './requirementBoard/RequirementBoard';

const log = createLogger('NewChatPage');

const DEFAULT_AGENT_SWITCH_SHORTCUT = 'Ctrl+Tab';
const QUEUE_AFTER_FAILURE_MS = 300;

const succeeded = (answer: unknown) =>
  !!answer && typeof answer === 'object' && (answer as { success?: unknown }).success === true;

const reasonOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

function useRunningView(): boolean {
  return useSyncExternalStore(runningViewStore.subscribe, () => runningViewStore.isRunningView);
}

/** The page's send: the session's own chat mode and memory flag, with the recovery rules. */
function sendFromPage(
  session: Session,
  text: string,
  attachments: readonly InputAttachment[],
): Promise<boolean> {
  return sendWithRecovery(session, text, attachments, {
    chatMode: session.chatMode,
    enableMemory: session.memoryEnabled,
    showToast: (message) => showToast(message, 'error', 3000),
  });
}

/** The message list's scroller inside `root`. */
const scrollerIn = (root: HTMLElement | null) =>
  root?.querySelector<HTMLElement>('.message-list') ?? null;

/**
 * Keeps the list at its end on every frame until its height held for `stableFrames` frames
 * (or `maxMs` passed).
 */
function stickToBottom(root: HTMLElement | null, stableFrames: number, maxMs: number): () => void {
  const until = Date.now() + maxMs;
  let lastHeight = -1;
  let stable = 0;
  let frame = requestAnimationFrame(function step() {
    const el = scrollerIn(root);
    if (el) {
      el.scrollTop = el.scrollHeight;
      stable = el.scrollHeight === lastHeight ? stable + 1 : 0;
      lastHeight = el.scrollHeight;
    }
    if (stable >= stableFrames || Date.now() > until) return;
    frame = requestAnimationFrame(step);
  });
  return () => cancelAnimationFrame(frame);
}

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

export function NewChatPage() {
  const { t } = useTranslation();
  const app = useApp();
  const [, refresh] = useReducer((x: number) => x + 1, 0);
  // A turn's notices come with every chunk: the page (header, sidebar) takes them once per frame
  // and skips its writes into messages, which the message list follows on its own.
  const refreshForStream = useFrameBatch(refresh);
  const [params, setParams] = useSearchParams();
  const narrow = useNarrow();
  const running = useRunningView();
  const quota = useChatQuota();
  const purchase = usePurchase();
  const navigate = useNavigate();
  const expansion = useExpansionState();
  const viewer = useAttachmentViewer();
  const chatArea = useRef<HTMLDivElement>(null);

  const [agentsLoading, setAgentsLoading] = useState(true);
  const [sessionsLoading, setSessionsLoading] = useState(false);
  const [selected, setSelected] = useState<Session | null>(null);
  const selectedRef = useRef<Session | null>(null);
  selectedRef.current = selected;
  const [generatingId, setGeneratingId] = useState<string | null>(null);
  const [collapsed, setCollapsed] = useState(() => isNarrowWindow());
  const [collapsedTree, setCollapsedTree] = useState<ReadonlySet<string>>(new Set());
  const [userModels, setUserModels] = useState<MenuModel[]>([]);
  const userModelsRef = useRef(userModels);
  userModelsRef.current = userModels;
  const [systemModels, setSystemModels] = useState<MenuModel[]>([]);
  const [archiving, setArchiving] = useState(false);
  const [atBottom, setAtBottom] = useState(true);
  const [board, setBoard] = useState<{ open: boolean; highlight: string | null }>({
    open: false,
    highlight: null,
  });
  /** Which dialog of the chat dialogs is asked for; they mount in the slot below. */
  const [dialog, setDialog] = useState<
    | null
    | { kind: 'memory' | 'font' | 'agent' | 'newAgent' }
    | { kind: 'report'; message: ChatMessage }
  >(null);

  useEffect(
    () => agentManager.subscribe((from) => (from ? refreshForStream() : refresh())),
    [refreshForStream],
  );

  // The system-busy prompt is shown once per chat screen; the failed sends of the page go
  // through the billing rules before the retry rules.
  const { scheduleRefresh: scheduleQuotaRefresh } = quota;
  const [systemBusyPrompt] = useState(() =>
    createSystemBusyPrompt({
      t: (key) => t(key),
      userModels: () => userModelsRef.current,
      shownSession: () => selectedRef.current,
      openPurchase: () => purchase.show(),
      navigate: (path) => navigate(path),
    }),
  );
  useEffect(
    () =>
      registerSendErrorRules((_text, session, error) =>
        handleSendError(error, session, {
          t: (key) => t(key),
          shownInSystemMode: () => selectedRef.current?.useSystemMode === true,
          scheduleQuotaRefresh,
          prompt: systemBusyPrompt,
        }),
      ),
    [t, scheduleQuotaRefresh, systemBusyPrompt],
  );

  const agents = agentManager.getAgents();
  const currentAgent = agentManager.getCurrentAgent();
  const sessions = useMemo(() => currentAgent?.sessions ?? [], [currentAgent?.sessions]);
  const agentShortcut = app.settings.agentSwitchShortcut || DEFAULT_AGENT_SWITCH_SHORTCUT;
  const sessionShortcut = app.settings.sessionSwitchShortcut || DEFAULT_SESSION_SWITCH_SHORTCUT;

  // ---- loading ----

  const loadUserModels = useCallback(() => {
    modelsApi
      .list()
      .then((answer) => {
        if (succeeded(answer)) setUserModels(normaliseList(answer?.data, normaliseUserModel));
      })
      .catch((error) => log.error('加载模型失败:', error));
  }, []);

  useEffect(() => {
    setAgentsLoading(true);
    agentManager
      .loadAgents()
      .catch((error) => log.error('加载 Agent 失败:', error))
      .finally(() => setAgentsLoading(false));
    loadUserModels();
  }, [loadUserModels]);

  useDataChanged('model', loadUserModels);
  useDataChanged('session', () => {
    void agentManager.getCurrentAgent()?.reloadSessionsAsync().then(refresh);
  });

  const loadSessionsOf = useCallback((agent: Agent) => {
    if (agent.hasLoadedSessions) return;
    setSessionsLoading(true);
    agent
      .loadSessionsAsync()
      .catch((error) => log.error('加载会话失败:', error))
      .finally(() => {
        setSessionsLoading(false);
        refresh();
      });
  }, []);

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

  const scrollToMessageOrEnd = useCallback((session: Session, messageId: string | null) => {
    // A jump to a message is the jump effect's, once the message is drawn.
    if (messageId) return;
    setTimeout(() => {
      if (selectedRef.current !== session) return;
      const el = scrollerIn(chatArea.current);
      if (el) el.scrollTop = el.scrollHeight;
    }, 100);
  }, []);

  const selectSession = useCallback(
    (session: Session, agent: Agent, messageId: string | null = null) => {
      const previous = selectedRef.current;
      if (previous?.id === session.id) {
        if (previous !== session) setSelected(session);
        return;
      }
      if (isNarrowWindow()) setCollapsed(true);
      // Only within one agent: another agent keeps its own current session.
      if (previous && previous.agentId === session.agentId) previous.isCurrent = false;
      session.isCurrent = true;
      session.unreadCount = 0;
      // An empty session starts in system mode; whether it is empty is known once its
      // messages are loaded, so a session in custom mode with history keeps its mode.
      const systemModeWhenEmpty = () => {
        if (!session.hasLoadedMessages || session.messages.length > 0 || session.useSystemMode)
          return;
        session.useSystemMode = true;
        session.triggerUpdate();
        session
          .updateUseSystemModeAsync(true)
          .catch((error) => log.error('同步默认系统模式失败:', error));
      };
      selectedRef.current = session;
      setSelected(session);
      recordRecentSession(session.id);
      agent
        .setCurrentSession(session.id)
        .then(() => {
          session.unreadCount = 0;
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
    [scrollToMessageOrEnd],
  );

  // A link to a requirement (from the tasks screen) opens the board on it.
  const requirementParam = params.get('requirement');
  useEffect(() => {
    if (!requirementParam) return;
    setBoard({ open: true, highlight: requirementParam });
    if (isNarrowWindow()) setCollapsed(true);
  }, [requirementParam]);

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
  const markColour = `rgba(${app.theme.primaryRgb}, 0.18)`;
  useEffect(() => {
    if (!selectedId || !messageIdParam || selectedId !== sessionIdParam) return;
    return jumpToMessage(selectedId, messageIdParam, markColour, (found) => {
      if (!found) {
        const el = scrollerIn(chatArea.current);
        if (el) el.scrollTop = el.scrollHeight;
      }
      setParams({}, { replace: true });
    });
  }, [selectedId, sessionIdParam, messageIdParam, jumpStamp, markColour, setParams]);

  // ---- binding the selected session ----

  const { mergeSnapshot, scheduleRefresh, load: loadQuota } = quota;
  useEffect(() => {
    if (!selected) return;
    let shownId = selected.isLoading ? selected.currentStreamMessageId : null;
    setGeneratingId(shownId);
    // Nearly every notice of a turn leaves the streamed message's id as it was: a frame is asked
    // for only when it moved, or a long turn would wake the page for every chunk.
    const generating = frameBatch(() => setGeneratingId(shownId));
    const offUpdate = selected.setUpdateCallback((isCurrent, id, messageWrite) => {
      if (!isCurrent) return;
      if (id !== shownId) {
        shownId = id;
        generating.request();
      }
      if (!messageWrite) refreshForStream();
      if (selected.useSystemMode) scheduleRefresh();
    });
    selected.setCompleteCallback((isCurrent, isError, snapshot) => {
      app.playNotificationSound();
      const agent = agentManager.findAgentOfSession(selected.id);
      if (!isCurrent || selectedRef.current !== selected) {
        void Promise.all([
          agent?.reloadSessionsAsync(),
          agentManager.getCurrentAgent()?.reloadSessionsAsync(),
        ]).then(refresh);
        return;
      }
      mergeSnapshot(snapshot);
      if (selected.useSystemMode) loadQuota();
      void agent?.reloadSessionsAsync().then(refresh);
      setTimeout(
        () => void runQueue(selected, (text, items) => sendFromPage(selected, text, items)),
        isError ? QUEUE_AFTER_FAILURE_MS : 0,
      );
    });
    return () => {
      offUpdate();
      generating.cancel();
    };
  }, [selected, app, mergeSnapshot, scheduleRefresh, loadQuota, refreshForStream]);

  const loadSystemModels = useCallback(
    (session: Session) => {
      modelsApi
        .getSystemModels()
        .then((answer) => {
          if (!succeeded(answer)) return;
          const list = normaliseList(answer?.data, normaliseSystemModel);
          setSystemModels(list);
          // A model the system list no longer offers falls back to automatic choice; an empty
          // list also asks the user to go on with models of their own.
          const check = checkSystemList(list, session.useSystemMode, session.selectModelId);
          if (check.clearSelection)
            session
              .updateModelIdAsync(null)
              .catch((error) => log.error('清除失效模型失败:', error));
          if (check.empty) systemBusyPrompt(classifySystemBusy(true, { modelCount: list.length }));
        })
        .catch((error) => log.error('加载系统模型失败:', error));
    },
    [systemBusyPrompt],
  );

  const systemMode = selected?.useSystemMode === true;
  useEffect(() => {
    if (!selected || !systemMode) return;
    loadSystemModels(selected);
    loadQuota();
  }, [selected, systemMode, loadSystemModels, loadQuota]);

  // The input box takes the focus when the selected session is idle.
  useEffect(() => {
    if (!selected || selected.isLoading || running) return;
    const timer = setTimeout(
      () => chatArea.current?.querySelector<HTMLTextAreaElement>('textarea')?.focus(),
      0,
    );
    return () => clearTimeout(timer);
  }, [selected, running]);

  // ---- running view hand-overs ----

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
  }, [running]);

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

  // ---- sessions and agents ----

  const createSession = async () => {
    const agent = agentManager.getCurrentAgent();
    if (!agent) return;
    try {
      const session = await agent.createSession(t('chat.newSessionTitle'));
      await agent.setCurrentSession(session.id);
      selectSession(session, agent);
    } catch (error) {
      log.error('创建会话失败:', error);
    }
  };

  const deleteSession = async (session: Session) => {
    const agent = agentManager.findAgentOfSession(session.id);
    if (!agent) return;
    const descendants = collectDescendants(agent.sessions ?? [], session.id);
    const generating = [session, ...descendants].filter((s) => s.isLoading).length;
    let message = t('chat.confirmDeleteSession');
    if (descendants.length > 0)
      message += ` ${t('chat.deleteCascadeChildren', { count: descendants.length })}`;
    if (generating > 0) message += ` ${t('chat.deleteCascadeGenerating', { count: generating })}`;
    const yes = await showConfirm({ message, type: 'danger', confirmText: t('common.confirm') });
    if (!yes) return;
    const removed = new Set([session.id, ...descendants.map((s) => s.id)]);
    try {
      if (session.isLoading) await session.stop();
      for (const child of descendants) await child.stop(true);
      for (const child of [...descendants].reverse()) await agent.deleteSession(child.id);
      await agent.deleteSession(session.id);
    } catch (error) {
      log.error('删除会话失败:', error);
    }
    await agent.reloadSessionsAsync();
    if (selectedRef.current && removed.has(selectedRef.current.id)) setSelected(null);
    refresh();
  };

  const deleteAgent = async () => {
    const agent = agentManager.getCurrentAgent();
    if (!agent) return;
    const yes = await showConfirm({ message: t('chat.confirmDeleteAgent'), type: 'danger' });
    if (!yes) return;
    try {
      await agentManager.deleteAgent(agent.id);
      setSelected(null);
      await agentManager.reloadAgents();
    } catch (error) {
      log.error('删除智能体失败:', error);
      showToast(t('chat.agentDeleteFailed', { reason: reasonOf(error) }), 'error');
    }
  };

  /** The new-agent dialog's save. */
  const createAgent = async (
    name: string,
    description: string,
    systemPrompt: string,
    avatar: string,
  ): Promise<boolean> => {
    try {
      const stored = await storedAvatar(avatar || null, `avatar_${Date.now()}.png`);
      const agent = await agentManager.createAgent({
        name,
        description,
        systemPrompt,
        avatar: stored,
      });
      await agentManager.reloadAgents();
      const fresh = agentManager.getAgent(agent.id);
      if (fresh) {
        agentManager.markCurrentAgent(fresh.id);
        pickAgent(fresh);
        void agentManager.setCurrentAgent(fresh.id).catch(() => {});
      }
      showToast(t('chat.agentCreateSuccess'), 'success');
      return true;
    } catch (error) {
      log.error('创建智能体失败:', error);
      showToast(
        error instanceof AvatarUploadError || (error instanceof TypeError && avatar)
          ? t('chat.agentAvatarUploadFailed')
          : t('chat.agentCreateFailed', { reason: reasonOf(error) }),
        'error',
      );
      return false;
    }
  };

  /** The agent details dialog's save. */
  const saveAgent = async (
    name: string,
    description: string,
    systemPrompt: string,
    avatar: string,
  ): Promise<boolean> => {
    const agent = agentManager.getCurrentAgent();
    if (!agent) return false;
    try {
      const stored = await storedAvatar(avatar || null, 'avatar.png');
      await agentManager.updateAgent(agent.id, { name, description, systemPrompt, avatar: stored });
      showToast(t('chat.agentSaveSuccess'), 'success');
      return true;
    } catch (error) {
      log.error('保存智能体失败:', error);
      showToast(
        error instanceof AvatarUploadError
          ? t('chat.agentAvatarUploadFailed')
          : t('chat.agentSaveFailed', { reason: reasonOf(error) }),
        'error',
      );
      return false;
    }
  };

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

  // ---- message actions ----

  const onRetry = (message: ChatMessage) => {
    const session = selectedRef.current;
    if (!session) return;
    void retryMessage(session, message, {
      putBack: putBackDraft,
      showToast: (text, type) => showToast(text, type, 3000),
      texts: { copyFailed: t('chat.retryCopyFailed'), deleteFailed: t('chat.retryDeleteFailed') },
    });
  };

  const onBranch = async (message: ChatMessage) => {
    const session = selectedRef.current;
    const agent = session && agentManager.findAgentOfSession(session.id);
    if (!session || !agent) return;
    try {
      const answer = await sessionsApi.branch(session.id, message.id);
      const id = (answer?.data as { id?: unknown } | undefined)?.id;
      if (!succeeded(answer) || (typeof id !== 'string' && typeof id !== 'number'))
        throw new Error(t('chat.branchFailed'));
      await agent.reloadSessionsAsync();
      setParams({ sessionId: String(id) });
      showToast(t('chat.branchCreated'), 'success');
    } catch (error) {
      log.error('创建分支会话失败:', error);
      showToast(t('chat.branchFailed'), 'error');
    }
  };

  const onFeedback = (message: ChatMessage, value: FeedbackValue) => {
    const session = selectedRef.current;
    if (!session) return;
    submitFeedback(session, message.id, value)
      .then((outcome) => {
        if (outcome.listFailed) {
          showToast(t('common.ServiceException'), 'error');
          return;
        }
        if (!value || outcome.updated.length === 0) return;
        const model = outcome.updated.join(', ');
        if (value === 'like') showToast(t('chat.feedbackLike', { model }), 'success');
        else showToast(t('chat.feedbackDislike', { model }), 'error');
      })
      .catch((error) => log.error('更新反馈失败:', error));
  };

  /** The report dialog's submit. */
  const submitReport = async (message: ChatMessage, reason: string, note: string) => {
    try {
      const answer = await sessionsApi.submitReport({
        messageId: message.id,
        content: message.content,
        reason,
        note,
      });
      if (!succeeded(answer)) throw new Error('report refused');
      showToast(t('chat.reportSuccess'), 'success');
    } catch (error) {
      log.error('举报提交失败:', error);
      showToast(t('chat.reportFailed'), 'error');
    }
  };

  // ---- switchers ----

  const switchers = useCycleSwitchers([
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

  // ---- rendering ----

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
      {selected && (
        <MemoryDialog
          session={selected}
          visible={dialog?.kind === 'memory'}
          onClose={() => setDialog(null)}
        />
      )}
      <PurchaseDialog purchase={purchase} onPaidRefresh={loadQuota} />
      <FontDialog
        visible={dialog?.kind === 'font'}
        onClose={() => setDialog(null)}
        chatFontScale={app.chatFontScale}
        systemFontScale={app.systemFontScale}
        onChatFontScale={(percent) => void app.setChatFontScale(percent)}
        onSystemFontScale={(percent) => void app.setSystemFontScale(percent)}
      />
      <AgentDetailsDialog
        agent={currentAgent}
        visible={dialog?.kind === 'agent'}
        onClose={() => setDialog(null)}
        onSave={saveAgent}
      />
      <NewAgentDialog
        visible={dialog?.kind === 'newAgent'}
        onClose={() => setDialog(null)}
        onCreate={createAgent}
      />
      <ReportDialog
        open={dialog?.kind === 'report'}
        message={dialog?.kind === 'report' ? dialog.message : null}
        onClose={() => setDialog(null)}
        onSubmit={({ reason, note }) =>
          dialog?.kind === 'report' ? submitReport(dialog.message, reason, note) : undefined
        }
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

export default NewChatPage;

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
