// One agent session of the main window's model: its settings, its loaded page of messages, the
// message queue, the turn being generated (from this client's own stream or from the gateway's
// WebSocket mirror of it), its plan and its pending approvals. Views re-read the object on every
// update notice and never copy its state.
import { apiStream, getClientId, sessionsApi, type ApiResponse } from '../../gateway';
import i18n from '../../i18n';
import { approvalDiag, approvalDiagCount, approvalDiagOn, createLogger } from '../../logging';
import { approvalQueue } from '../approvals/ApprovalQueue';
import { sendDesktopNotification } from '../notifications/desktopNotification';
import {
  LOCAL_ASSISTANT_PREFIX,
  isLocalAssistantId,
  isPlanCompleted,
  messageAttachments,
  newQueueItemId,
  ok,
  randomUuid,
  readAttachmentsAsDataUrls,
  refusal,
  summaryOf,
} from './helpers';
import { FIELD_WRITES, emptyFold, foldEvent, foldFrom, type TurnFold } from './turnFold';
import type {
  ApprovalRequest,
  ChatMessage,
  ChatMode,
  ContextRequest,
  InputAttachment,
  ModelPrefs,
  PermissionMode,
  PlanStep,
  QueueItem,
  QuotaSnapshot,
  SendAttachment,
  SessionListener,
  SessionNotice,
  SessionRecord,
  SessionStreamPayload,
  StreamEvent,
} from './types';

const log = createLogger('Session');

export const MESSAGE_PAGE_SIZE = 20;

/** What a session tells its owner (the agent manager). */
export interface SessionHost {
  /**
   * Called after every update notice of the session; `messageWrite` when the notice is only a
   * write into a message of the turn (see `triggerUpdate`).
   */
  onSessionUpdate(session: Session, messageWrite: boolean): void;
}

/** The user-facing text, and the error as it came (an object keeps its fields). */
type ErrorCallback = (text: string, error?: unknown) => void;

/** Who asked for an approval: a stream waits for it, the mirror and outside callers do not. */
type ApprovalOrigin = 'stream' | 'mirror' | 'other';

interface DialogRequest extends ApprovalRequest {
  token?: string;
  origin: ApprovalOrigin;
  /** null: the request was withdrawn (stopped turn) and nothing is sent. */
  settle: (approved: boolean | null) => void;
}

interface StreamTurn {
  token: number;
}

/** The assistant message of a channel: where its field updates go. */
interface Channel {
  kind: 'stream' | 'mirror';
  /** The turn so far; each event replaces it. */
  fold: TurnFold;
  write: (fields: Partial<ChatMessage>) => void;
  /** Keeps the fold an event gave, before anything else of the event happens. */
  keep?: (fold: TurnFold) => void;
  /** Applies gathered writes (the stream gathers those of one read). */
  flush?: () => void;
}

/** Events whose effect is only such a write: the stream may gather them. */
const WRITE_ONLY_EVENTS = new Set(['heartbeat', ...FIELD_WRITES]);

/** Whether a stream event changes no more than the turn's message (or nothing at all). */
export function isMessageWriteEvent(type: string): boolean {
  return WRITE_ONLY_EVENTS.has(type);
}

/** Events that need the assistant message (the mirror re-synchronises when it is unknown). */
const UPDATE_EVENTS = new Set([
  ...FIELD_WRITES,
  'user_insert_message',
  'complete',
  'context_compress_done',
]);

type LineOutcome = 'continue' | 'done' | 'error';

class StreamAborted extends Error {
  constructor() {
    super('aborted');
    this.name = 'AbortError';
  }
}

function isAbort(error: unknown): boolean {
  if (!error || typeof error !== 'object') return false;
  const { name, message } = error as { name?: unknown; message?: unknown };
  return name === 'AbortError' || message === 'aborted';
}

function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (
    error &&
    typeof error === 'object' &&
    typeof (error as { message?: unknown }).message === 'string'
  )
    return (error as { message: string }).message;
  return String(error);
}

const typingText = () => i18n.t('chat.assistantTyping');
const compressingText = () => i18n.t('chat.contextCompressing');

export class Session {
  id: string;
  agentId: string;
  title: string;
  selectModelId?: string;
  useSystemMode: boolean;
  memoryEnabled: boolean;
  chatMode: ChatMode;
  permissionMode: PermissionMode;
  appNotifyEnabled: boolean;
  thinkingEnabled: boolean;
  contextPercent: number;
  modelPrefs: Record<string, ModelPrefs>;
  memory: string;
  messageQueueAutoExecute: boolean;
  messageQueue: QueueItem[];
  lastMessageSummary: string;
  branchFromSessionId: string | null;
  parentSessionId: string | null;
  branchMessageId: string | null;
  createdAt: string;
  updatedAt: string;
  unreadCount: number;
  totalChargedCredits: number;
  totalPromptTokens: number;
  totalCompletionTokens: number;
  totalTotalTokens: number;
  isCurrent = false;
  plan: PlanStep[] = [];
  planStatus = 'none';

  messages: ChatMessage[] = [];
  page = 1;
  pageSize = MESSAGE_PAGE_SIZE;
  hasMore = false;
  hasLoadedMessages = false;
  isLoadingMessage = false;
  isLoadingMore = false;

  isLoading = false;
  isStopping = false;
  handedOverToMirror = false;
  currentStreamMessageId: string | null = null;
  assistantMessageId: string | null = null;
  contextRequest: ContextRequest | null = null;
  reasoningDone: Record<string, number[]> = {};
  draftInput = '';
  editingQueueItemId: string | null = null;
  editingQueueContentS = '';
  editingQueueAttachments: InputAttachment[] = [];
  lastStreamActivityAt = 0;
  lastCompleteQuota: QuotaSnapshot | null = null;
  /**
   * How many update notices the session has sent. A view reads it when it renders and again
   * once it listens: a notice in between (an answer that came before the view's listener) would
   * otherwise never reach it.
   */
  updateCount = 0;

  // ---- stream bookkeeping ----
  private abortController: AbortController | null = null;
  private streamToken = 0;
  /** The turn this client's stream runs; whoever ends it first clears it. */
  private turn: StreamTurn | null = null;
  private mirrorFold: TurnFold = emptyFold();
  /** Mirror events waiting for a message re-synchronisation, in arrival order. */
  private mirrorChain: Promise<void> | null = null;
  private syncing: Promise<void> | null = null;
  private queueSave: Promise<void> = Promise.resolve();

  // ---- approvals ----
  private readonly approvalResolvers = new Map<string, (approved: boolean | null) => void>();
  private readonly handledApprovalTokens = new Set<string>();
  /** Open dialog requests in arrival order; the first is the one shown. */
  private dialogRequests: DialogRequest[] = [];
  private onApprovalRequest: ((request: ApprovalRequest) => void) | null = null;
  private onApprovalDismissed: (() => void) | null = null;

  private readonly listeners = new Set<SessionListener>();

  constructor(record: SessionRecord, agentId: string, host: SessionHost | null = null) {
    if (host) {
      this.subscribe((notice) => {
        if (notice.type === 'update') host.onSessionUpdate(this, notice.messageWrite);
      });
    }
    this.id = String(record.id);
    this.agentId = record.agentId ?? agentId;
    this.title = record.title ?? '';
    if (record.selectModelId !== undefined && record.selectModelId !== null)
      this.selectModelId = record.selectModelId;
    this.useSystemMode = record.useSystemMode ?? true;
    this.memoryEnabled = record.memoryEnabled ?? true;
    this.chatMode = record.chatMode ?? 'work';
    this.permissionMode = record.permissionMode ?? 'request_approval';
    this.appNotifyEnabled = record.appNotifyEnabled ?? false;
    this.thinkingEnabled = record.thinkingEnabled ?? true;
    this.contextPercent = record.contextPercent ?? 100;
    this.modelPrefs = record.modelPrefs ?? {};
    this.memory = record.memory ?? '';
    this.messageQueueAutoExecute = record.messageQueueAutoExecute ?? true;
    this.messageQueue = Array.isArray(record.messageQueue) ? record.messageQueue : [];
    this.lastMessageSummary = record.lastMessageSummary ?? '';
    this.branchFromSessionId = record.branchFromSessionId ?? null;
    this.parentSessionId = record.parentSessionId ?? null;
    this.branchMessageId = record.branchMessageId ?? null;
    this.createdAt = record.createdAt ?? '';
    this.updatedAt = record.updatedAt ?? '';
    this.unreadCount = record.unreadCount ?? 0;
    this.totalChargedCredits = record.totalChargedCredits ?? 0;
    this.totalPromptTokens = record.totalPromptTokens ?? 0;
    this.totalCompletionTokens = record.totalCompletionTokens ?? 0;
    this.totalTotalTokens = record.totalTotalTokens ?? 0;
    if (record.isGenerating === true) {
      this.isLoading = true;
      this.handedOverToMirror = true;
      this.currentStreamMessageId = record.currentMessageId ?? null;
    }
  }

  // ---------------------------------------------------------------- listeners

  /** Follows the session's notices until the answered function is called. */
  subscribe(listener: SessionListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private tell(notice: SessionNotice): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(notice);
      } catch (error) {
        log.error('[Session] 监听器异常:', error);
      }
    }
  }

  /**
   * Tells everyone following the session that it changed. `messageWrite`: the change is only a
   * write into a message of the turn (streamed text, tool calls, the message's usage); views that
   * show no message content skip those, which are most of a turn's notices.
   */
  triggerUpdate(messageWrite = false): void {
    approvalDiagCount('triggerUpdate');
    this.updateCount++;
    this.tell({ type: 'update', messageWrite });
  }

  private runCompletion(failed: boolean): void {
    this.tell({ type: 'complete', failed, quota: this.lastCompleteQuota });
  }

  /** The user has seen the session's messages; the view that shows it redraws itself. */
  markRead(): void {
    this.unreadCount = 0;
  }

  setDraftInput(text: string): void {
    this.draftInput = text;
  }

  // ---------------------------------------------------------------- settings

  private async updateSettings(
    body: Record<string, unknown>,
    apply: (answer: ApiResponse) => void,
    notify = true,
  ): Promise<void> {
    const answer = await sessionsApi.update(this.id, this.agentId, body);
    if (!ok(answer)) throw refusal(answer, '更新会话设置失败');
    apply(answer);
    if (notify) this.triggerUpdate();
  }

  private setModelId(id: string | null | undefined): void {
    if (id === null || id === undefined) delete this.selectModelId;
    else this.selectModelId = id;
  }

  private takeModelPrefs(answer: ApiResponse): void {
    const prefs = (answer.data as { modelPrefs?: unknown } | undefined)?.modelPrefs;
    if (prefs && typeof prefs === 'object') this.modelPrefs = prefs as Record<string, ModelPrefs>;
  }

  updateModelIdAsync(id: string | null): Promise<void> {
    return this.updateSettings({ selectModelId: id }, () => this.setModelId(id));
  }

  /** Shows system mode at once, then saves it (an empty session starts in it). */
  switchToSystemMode(): Promise<void> {
    this.useSystemMode = true;
    this.triggerUpdate();
    return this.updateUseSystemModeAsync(true);
  }

  updateUseSystemModeAsync(useSystemMode: boolean): Promise<void> {
    return this.updateSettings({ useSystemMode }, () => {
      this.useSystemMode = useSystemMode;
    });
  }

  updateModeAndModelAsync(useSystemMode: boolean, selectModelId: string | null): Promise<void> {
    return this.updateSettings({ useSystemMode, selectModelId }, () => {
      this.useSystemMode = useSystemMode;
      this.setModelId(selectModelId);
    });
  }

  updateMemoryEnabledAsync(memoryEnabled: boolean): Promise<void> {
    return this.updateSettings({ memoryEnabled }, () => {
      this.memoryEnabled = memoryEnabled;
    });
  }

  updateChatModeAsync(chatMode: ChatMode): Promise<void> {
    return this.updateSettings({ chatMode }, () => {
      this.chatMode = chatMode;
    });
  }

  updatePermissionModeAsync(permissionMode: PermissionMode): Promise<void> {
    return this.updateSettings({ permissionMode }, () => {
      this.permissionMode = permissionMode;
    });
  }

  updateMemoryAsync(memory: string): Promise<void> {
    return this.updateSettings({ memory }, () => {
      this.memory = memory;
    });
  }

  updateAppNotifyEnabledAsync(appNotifyEnabled: boolean): Promise<void> {
    return this.updateSettings({ appNotifyEnabled }, () => {
      this.appNotifyEnabled = appNotifyEnabled;
    });
  }

  updateModelThinkingAsync(modelId: string, thinkingEnabled: boolean): Promise<void> {
    return this.updateSettings({ modelId, thinkingEnabled }, (a) => this.takeModelPrefs(a));
  }

  updateModelContextPercentAsync(modelId: string, contextPercent: number): Promise<void> {
    return this.updateSettings({ modelId, contextPercent }, (a) => this.takeModelPrefs(a));
  }

  updateSessionTitle(title: string): Promise<void> {
    return this.updateSettings(
      { title },
      () => {
        this.title = title;
      },
      false,
    );
  }

  getModelPrefs(modelId: string): ModelPrefs | undefined {
    return this.modelPrefs[modelId];
  }

  /** Saves the queue as it is now, after every earlier save; never rejects. */
  saveMessageQueueState(): Promise<void> {
    const messageQueue = this.messageQueue;
    const messageQueueAutoExecute = this.messageQueueAutoExecute;
    const save = this.queueSave
      .catch(() => {})
      .then(async () => {
        const answer = await sessionsApi.update(this.id, this.agentId, {
          messageQueue,
          messageQueueAutoExecute,
        });
        if (!ok(answer)) throw refusal(answer, '保存消息队列失败');
      })
      .catch((error) => {
        log.error('[Session] saveMessageQueueState failed:', error);
      });
    this.queueSave = save;
    return save;
  }

  // ---------------------------------------------------------------- messages

  private async fetchPage(page: number): Promise<{ list: ChatMessage[]; hasMore: boolean }> {
    const answer = await sessionsApi.getMessages(this.id, page, MESSAGE_PAGE_SIZE);
    if (!ok(answer) || !Array.isArray(answer.data)) throw refusal(answer, '获取消息失败');
    const pagination = answer.pagination as { hasMore?: unknown } | undefined;
    return { list: answer.data as ChatMessage[], hasMore: pagination?.hasMore === true };
  }

  async loadMessages(): Promise<void> {
    if (this.isLoadingMessage || this.hasLoadedMessages) return;
    return this.reloadMessages();
  }

  async reloadMessages(): Promise<void> {
    this.isLoadingMessage = true;
    try {
      const { list, hasMore } = await this.fetchPage(1);
      this.page = 1;
      this.messages = list;
      this.hasLoadedMessages = true;
      this.hasMore = hasMore;
      this.adoptLocalPlaceholder();
    } finally {
      this.isLoadingMessage = false;
      this.triggerUpdate();
    }
  }

  async loadMoreMessages(): Promise<void> {
    if (!this.hasMore || this.isLoadingMore || this.isLoadingMessage) return;
    this.isLoadingMore = true;
    this.triggerUpdate();
    try {
      const next = this.page + 1;
      const { list, hasMore } = await this.fetchPage(next);
      const held = new Set(this.messages.map((m) => m.id));
      this.page = next;
      this.messages = [...list.filter((m) => !held.has(m.id)), ...this.messages];
      this.hasMore = hasMore;
    } finally {
      this.isLoadingMore = false;
      this.triggerUpdate();
    }
  }

  trimMessagesToLastPage(): void {
    if (this.isLoadingMore || this.messages.length <= MESSAGE_PAGE_SIZE) return;
    this.messages = this.messages.slice(-MESSAGE_PAGE_SIZE);
    this.page = 1;
    this.hasMore = true;
    this.triggerUpdate();
  }

  /** Takes the gateway's latest message while a turn runs. */
  async resyncMessages(): Promise<void> {
    if (!this.isLoading) return;
    return this.syncLatest();
  }

  /** One synchronisation at a time: a caller during a running one shares it. */
  private syncLatest(): Promise<void> {
    if (!this.syncing) {
      this.syncing = this.runSync().finally(() => {
        this.syncing = null;
      });
    }
    return this.syncing;
  }

  private async runSync(): Promise<void> {
    let answer: ApiResponse | undefined;
    try {
      answer = await sessionsApi.syncMessage(this.id);
      if (!ok(answer)) throw refusal(answer, '同步消息失败');
    } catch (error) {
      log.warn('[Session] 增量补拉失败，已记欠账:', error);
      return;
    }
    const message = answer.data as ChatMessage | null | undefined;
    if (message === null || message === undefined) {
      if (this.hasLoadedMessages && this.messages.length > 0) this.messages = [];
    } else if (message.role === 'assistant') {
      const hasTools = Array.isArray(message.toolCalls) && message.toolCalls.length > 0;
      if (hasTools || message.content) {
        const index = this.messages.findIndex((m) => m.id === message.id);
        const placeholder =
          index < 0 && this.isLoading && isLocalAssistantId(this.assistantMessageId)
            ? this.messages.findIndex((m) => m.id === this.assistantMessageId)
            : -1;
        const at = index >= 0 ? index : placeholder;
        if (at >= 0) {
          this.messages = this.messages.slice();
          this.messages[at] = message;
        } else {
          this.messages = [...this.messages, message];
        }
        if (placeholder >= 0) this.rekeyTo(message.id);
        this.mirrorFold = foldFrom(message);
        if (this.lastStreamActivityAt === 0) this.lastStreamActivityAt = Date.now();
      }
    }
    this.triggerUpdate();
  }

  updateMessage(message: ChatMessage): void {
    const index = this.messages.findIndex((m) => m.id === message.id);
    if (index >= 0) {
      this.messages = this.messages.slice();
      this.messages[index] = { ...this.messages[index], ...message };
    } else {
      this.messages = [...this.messages, message];
    }
    this.triggerUpdate();
  }

  setMessages(messages: ChatMessage[]): void {
    this.messages = messages;
    this.triggerUpdate();
  }

  async updateMessageFeedback(messageId: string, feedback: unknown): Promise<void> {
    try {
      const answer = await sessionsApi.updateFeedback(this.id, messageId, feedback);
      if (!ok(answer)) throw refusal(answer, '更新反馈失败');
    } catch (error) {
      log.error('[Session] updateMessageFeedback failed:', error);
      throw error;
    }
    this.messages = this.messages.map((m) => (m.id === messageId ? { ...m, feedback } : m));
    this.triggerUpdate();
  }

  async deleteMessageAsync(messageId: string): Promise<void> {
    const answer = await sessionsApi.deleteMessage(this.id, messageId);
    if (!ok(answer)) throw refusal(answer, '删除消息失败');
    this.messages = this.messages.filter((m) => m.id !== messageId);
    this.triggerUpdate();
  }

  async clearMessages(): Promise<void> {
    const answer = await sessionsApi.deleteMessages(this.id);
    if (!ok(answer)) throw refusal(answer, '清空消息失败');
    this.messages = [];
    this.triggerUpdate();
  }

  getLastMessageSummary(): string {
    return this.lastMessageSummary || summaryOf(this.messages);
  }

  private takeSummary(fold?: TurnFold): void {
    this.lastMessageSummary = summaryOf(this.messages, fold);
    this.updatedAt = new Date().toISOString();
  }

  // ---------------------------------------------------------------- queue

  private queueChanged(): void {
    this.triggerUpdate();
    void this.saveMessageQueueState();
  }

  addToQueue(content: string, attachments: InputAttachment[] = [], taskId?: string): QueueItem {
    const item: QueueItem = {
      id: newQueueItemId(),
      content,
      attachments,
      editing: false,
      priority: false,
    };
    if (taskId !== undefined) item.taskId = taskId;
    this.messageQueue = [...this.messageQueue, item];
    this.queueChanged();
    return item;
  }

  removeFromQueue(id: string): void {
    this.messageQueue = this.messageQueue.filter((item) => item.id !== id);
    this.queueChanged();
  }

  restoreQueueItem(item: QueueItem): void {
    if (this.messageQueue.some((q) => q.id === item.id)) return;
    this.messageQueue = [{ ...item, editing: false }, ...this.messageQueue];
    this.queueChanged();
  }

  prioritizeQueueItem(id: string): void {
    const item = this.messageQueue.find((q) => q.id === id);
    if (!item) return;
    this.messageQueue = [
      { ...item, priority: true },
      ...this.messageQueue.filter((q) => q.id !== id).map((q) => ({ ...q, priority: false })),
    ];
    this.queueChanged();
  }

  setMessageQueueAutoExecute(on: boolean): void {
    this.messageQueueAutoExecute = on;
    this.queueChanged();
  }

  setEditingQueueItem(id: string | null, content = '', notify = true): void {
    this.editingQueueItemId = id;
    this.editingQueueContentS = id === null ? '' : content;
    const item = id === null ? undefined : this.messageQueue.find((q) => q.id === id);
    this.editingQueueAttachments = item ? [...item.attachments] : [];
    if (notify) this.triggerUpdate();
  }

  setEditingQueueContent(text: string): void {
    this.editingQueueContentS = text;
    this.triggerUpdate();
  }

  setEditingQueueContentSilent(text: string): void {
    this.editingQueueContentS = text;
  }

  setEditingQueueAttachments(list: InputAttachment[]): void {
    this.editingQueueAttachments = list;
    this.triggerUpdate();
  }

  saveEditingQueueItem(id: string): void {
    this.messageQueue = this.messageQueue.map((q) =>
      q.id === id
        ? {
            ...q,
            content: this.editingQueueContentS,
            attachments: this.editingQueueAttachments,
            editing: false,
          }
        : q,
    );
    this.editingQueueItemId = null;
    this.editingQueueContentS = '';
    this.editingQueueAttachments = [];
    this.queueChanged();
  }

  // ---------------------------------------------------------------- plan

  updatePlan(steps: PlanStep[] | null | undefined, planStatus?: string): void {
    this.plan = Array.isArray(steps) ? steps : [];
    this.planStatus = planStatus ?? (this.plan.length > 0 ? 'active' : 'none');
    this.triggerUpdate();
  }

  private clearPlan(): void {
    this.plan = [];
    this.planStatus = 'none';
  }

  markReasoningDone(messageId: string | null | undefined, turnIndex: unknown): void {
    if (!messageId || typeof turnIndex !== 'number' || !Number.isFinite(turnIndex) || turnIndex < 0)
      return;
    const done = this.reasoningDone[messageId] ?? [];
    if (done.includes(turnIndex)) return;
    this.reasoningDone = { ...this.reasoningDone, [messageId]: [...done, turnIndex] };
    this.triggerUpdate();
  }

  // ---------------------------------------------------------------- sending

  /**
   * Starts a turn; resolves when it has ended or been handed over to the mirror, with whether
   * the message went through (false after an error, a stop, or a send ignored because a turn
   * runs). `onError` receives the user-facing error texts.
   */
  async sendMessage(
    content: string,
    attachments: readonly SendAttachment[] = [],
    _typingText?: string,
    onError?: ErrorCallback,
    chatMode: ChatMode = 'work',
    enableMemory = true,
  ): Promise<boolean> {
    if (this.isLoading) return false;
    // Whether the turn went through is what a caller that acts on delivery (a scheduled task
    // being completed) needs; the error itself still goes to `onError`.
    let reported = false;
    const report: ErrorCallback = (...args) => {
      reported = true;
      onError?.(...args);
    };
    if (isPlanCompleted(this.plan)) this.clearPlan();
    this.isLoading = true;
    this.handedOverToMirror = false;
    this.assistantMessageId = null;
    this.abortStream();
    const controller = new AbortController();
    this.abortController = controller;
    const turn: StreamTurn = { token: ++this.streamToken };
    this.turn = turn;

    let dataUrls: string[];
    try {
      dataUrls = await readAttachmentsAsDataUrls(attachments);
      log.info('[Session] 读取附件成功:', dataUrls.length);
    } catch (error) {
      log.error('[Session] 读取附件失败:', error);
      report('附件读取失败');
      if (this.turn === turn) this.turn = null;
      this.isLoading = false;
      this.triggerUpdate();
      return false;
    }

    const userMessageId = `user-${randomUuid()}`;
    this.messages = [
      ...this.messages,
      {
        id: userMessageId,
        role: 'user',
        content,
        attachments: messageAttachments(attachments, dataUrls),
        createdAt: Date.now(),
        sessionId: this.id,
      },
    ];
    this.triggerUpdate();
    this.lastCompleteQuota = null;

    const body: Record<string, unknown> = {
      content,
      attachments: dataUrls,
      userMessageId,
      useSystemMode: this.useSystemMode,
      clientId: getClientId(),
      chatMode,
      enableMemory,
    };
    if (this.selectModelId !== undefined) body.selectModelId = this.selectModelId;
    const delivered = await this.runStream(turn, controller, body, report);
    return delivered && !reported;
  }

  private abortStream(): void {
    const controller = this.abortController;
    this.abortController = null;
    this.withdrawApprovals((r) => r.origin === 'stream');
    controller?.abort();
  }

  private async runStream(
    turn: StreamTurn,
    controller: AbortController,
    body: Record<string, unknown>,
    onError: ErrorCallback | undefined,
  ): Promise<boolean> {
    let failed = false;
    let ended = false;
    let readError: unknown = null;
    let reader: ReadableStreamDefaultReader<Uint8Array> | null = null;
    // The events of one network read arrive together: their writes are gathered and the
    // message is replaced (and listeners told) once per read, not once per event.
    let pending: Partial<ChatMessage> | null = null;
    const channel: Channel = {
      kind: 'stream',
      fold: emptyFold(),
      write: (fields) => {
        pending = pending ? Object.assign(pending, fields) : fields;
      },
      flush: () => {
        if (!pending) return;
        const fields = pending;
        pending = null;
        this.writeStreamFields(fields);
      },
    };
    const checkLive = () => {
      if (this.streamToken !== turn.token || controller.signal.aborted) throw new StreamAborted();
    };

    try {
      const response = await apiStream(
        `/agent/sessions/${encodeURIComponent(this.id)}/stream`,
        body,
        controller.signal,
      );
      if (!response.body) throw new Error('无法读取响应');
      reader = response.body.getReader();
      const decoder = new TextDecoder('utf-8');
      let buffer = '';
      const settle = (outcome: LineOutcome): boolean => {
        if (outcome === 'error') failed = true;
        return outcome !== 'continue';
      };
      const fail = (error: unknown): boolean => {
        if (error instanceof StreamAborted) throw error;
        log.error('[Session] 处理流事件失败:', error);
        failed = true;
        return false;
      };
      /**
       * Answers true when the line ends the read. Only an approval makes it wait: every other
       * line is handled at once, without a promise per line.
       */
      const handleLine = (line: string): boolean | Promise<boolean> => {
        try {
          const outcome = this.handleStreamLine(line, channel, onError, checkLive);
          return typeof outcome === 'string' ? settle(outcome) : outcome.then(settle, fail);
        } catch (error) {
          return fail(error);
        }
      };
      reading: for (;;) {
        checkLive();
        const { done, value } = await reader.read();
        if (done) {
          const rest = buffer + decoder.decode();
          buffer = '';
          if (rest && (await handleLine(rest))) ended = true;
          break;
        }
        const text = decoder.decode(value, { stream: true });
        if (text.indexOf('\n') < 0) {
          buffer += text;
          continue;
        }
        const lines = (buffer + text).split('\n');
        buffer = lines.pop() ?? '';
        for (const line of lines) {
          let end = handleLine(line);
          if (typeof end !== 'boolean') end = await end;
          if (end) {
            ended = true;
            break reading;
          }
        }
        channel.flush?.();
      }
    } catch (error) {
      readError = error;
      failed = true;
    }
    channel.flush?.();

    let handedOver = false;
    if (readError === null && !ended && this.turn === turn) {
      if (await this.stillGenerating()) {
        log.info(
          `[Session] SSE 被提前关闭但网关仍在生成，本轮改由 WebSocket 镜像接管: ${this.assistantMessageId}`,
        );
        handedOver = this.handOver(turn);
      }
    } else if (readError !== null && !isAbort(readError)) {
      if (this.turn === turn && (await this.stillGenerating())) {
        log.info(
          `[Session] SSE 中断但网关仍在生成，本轮改由 WebSocket 镜像接管: ${this.assistantMessageId}`,
        );
        handedOver = this.handOver(turn);
      }
      if (!handedOver) {
        this.failAssistantMessage();
        onError?.(errorMessage(readError), readError);
        this.triggerUpdate();
      }
    }
    reader?.cancel().catch(() => {});
    if (this.abortController === controller) this.abortController = null;
    if (!handedOver) this.finishLocalTurn(turn, failed, channel.fold);
    return handedOver || (!failed && readError === null);
  }

  /** One line of the stream: reading goes on, or ends at the end marker or an error event. */
  private handleStreamLine(
    rawLine: string,
    channel: Channel,
    onError: ErrorCallback | undefined,
    checkLive: () => void,
  ): LineOutcome | Promise<LineOutcome> {
    const line = rawLine.endsWith('\r') ? rawLine.slice(0, -1) : rawLine;
    if (!line.startsWith('data: ')) return 'continue';
    const data = line.slice(6).trim();
    if (data === '[DONE]') return 'done';
    const event = JSON.parse(data) as StreamEvent | string;
    if (event === '[DONE]') return 'done';
    if (!event || typeof event !== 'object' || typeof event.type !== 'string') return 'continue';
    if (event.type === '[DONE]') return 'done';
    if (event.type === 'heartbeat' || event.type.includes('chunk'))
      approvalDiagCount(`sse:${event.type}`);
    else if (approvalDiagOn()) approvalDiag('sse-event', { type: event.type });
    this.touchActivity(event);
    // Whatever reads the message or other state sees the writes before it.
    if (!WRITE_ONLY_EVENTS.has(event.type)) channel.flush?.();

    if (event.type === 'approval_pending') {
      const { token, command, errorMessage } = approvalFields(event);
      if (token && this.handledApprovalTokens.has(token)) return 'continue';
      if (token) this.handledApprovalTokens.add(token);
      // Reading pauses until the answer; a stop or a newer stream withdraws the request.
      return this.askApproval(token, command, errorMessage, 'stream').then((approved) => {
        checkLive();
        if (approved !== null) this.sendApprovalResponse(token, approved);
        return 'continue';
      });
    }
    if (event.type === 'error') {
      this.failAssistantMessage();
      log.error('[Session] 流错误事件:', event);
      onError?.(
        typeof event.error === 'string' ? event.error : errorMessage(event.error),
        event.error,
      );
      this.triggerUpdate();
      return 'error';
    }
    this.applyEvent(event, channel);
    return 'continue';
  }

  private touchActivity(event: StreamEvent): void {
    if (event.type === 'heartbeat') return;
    if (event.type === 'message_usage' && event.estimated === true) return;
    this.lastStreamActivityAt = Date.now();
  }

  private findMessageIndex(id: string | null | undefined): number {
    if (!id) return -1;
    const list = this.messages;
    for (let i = list.length - 1; i >= 0; i--) if (list[i].id === id) return i;
    return -1;
  }

  private replaceMessage(index: number, fields: Partial<ChatMessage>, messageWrite = false): void {
    const list = this.messages.slice();
    list[index] = { ...list[index], ...fields };
    this.messages = list;
    this.triggerUpdate(messageWrite);
  }

  /** The stream's writes: into the turn's assistant message, made locally when none exists yet. */
  private writeStreamFields(fields: Partial<ChatMessage>): void {
    let index = this.findMessageIndex(this.assistantMessageId);
    const found = index >= 0;
    if (!found) {
      const id = `${LOCAL_ASSISTANT_PREFIX}${randomUuid()}`;
      this.appendAssistantPlaceholder(id);
      index = this.messages.length - 1;
    }
    // A message made here is a new streamed message, which the page follows too.
    this.replaceMessage(index, fields, found);
  }

  private appendAssistantPlaceholder(id: string): void {
    this.assistantMessageId = id;
    this.currentStreamMessageId = id;
    this.messages = [
      ...this.messages,
      {
        id,
        role: 'assistant',
        content: typingText(),
        toolCalls: [],
        status: 'streaming',
        createdAt: Date.now(),
        sessionId: this.id,
      },
    ];
  }

  /** The local placeholder takes the gateway's id for the turn's message. */
  private rekeyTo(id: string): void {
    const local = this.assistantMessageId;
    if (!isLocalAssistantId(local)) return;
    const index = this.findMessageIndex(local);
    if (index >= 0 && this.findMessageIndex(id) < 0) {
      const list = this.messages.slice();
      list[index] = { ...list[index], id };
      this.messages = list;
    } else if (index >= 0) {
      this.messages = this.messages.filter((m) => m.id !== local);
    }
    this.assistantMessageId = id;
    this.currentStreamMessageId = id;
  }

  /** After a page reload the local placeholder is gone; the turn's message is the gateway's. */
  private adoptLocalPlaceholder(): void {
    if (!isLocalAssistantId(this.assistantMessageId)) return;
    if (this.findMessageIndex(this.assistantMessageId) >= 0) return;
    const last = this.messages[this.messages.length - 1];
    if (last?.role === 'assistant') {
      this.assistantMessageId = last.id;
      if (this.currentStreamMessageId !== null) this.currentStreamMessageId = last.id;
    }
  }

  /** A failed turn: its message shows the error when it has tool calls, else it goes. */
  private failAssistantMessage(): void {
    const last = this.messages[this.messages.length - 1];
    if (last && Array.isArray(last.toolCalls) && last.toolCalls.length > 0) {
      const fields: Partial<ChatMessage> = { status: 'error' };
      if (last.content === compressingText()) fields.content = '';
      this.messages = [...this.messages.slice(0, -1), { ...last, ...fields }];
      return;
    }
    const id = this.assistantMessageId;
    if (id) this.messages = this.messages.filter((m) => m.id !== id);
  }

  private async stillGenerating(): Promise<boolean> {
    try {
      const answer = await sessionsApi.getSessionState(this.id);
      if (!ok(answer)) throw refusal(answer, '查询会话运行态失败');
      const data = (answer.data ?? {}) as { isGenerating?: unknown; currentMessageId?: unknown };
      if (data.isGenerating !== true) return false;
      const current = typeof data.currentMessageId === 'string' ? data.currentMessageId : null;
      if (!current || current === this.assistantMessageId) return true;
      if (this.assistantMessageId === null || isLocalAssistantId(this.assistantMessageId)) {
        if (this.assistantMessageId !== null) this.rekeyTo(current);
        else this.currentStreamMessageId = current;
        return true;
      }
      return false;
    } catch (error) {
      log.warn('[Session] 查询会话运行态失败，按已结束处理:', error);
      return false;
    }
  }

  private handOver(turn: StreamTurn): boolean {
    if (this.turn !== turn) return false;
    this.handedOverToMirror = true;
    this.isLoading = true;
    const message = this.messages[this.findMessageIndex(this.assistantMessageId)];
    this.mirrorFold = foldFrom(message, typingText());
    this.triggerUpdate();
    return true;
  }

  private finishLocalTurn(turn: StreamTurn, failed: boolean, fold: TurnFold): void {
    if (this.turn !== turn) return;
    this.turn = null;
    this.isLoading = false;
    this.currentStreamMessageId = null;
    if (!isPlanCompleted(this.plan)) this.clearPlan();
    this.takeSummary(fold);
    this.withdrawApprovals(() => true);
    this.runCompletion(failed);
    if (this.isCurrent) this.unreadCount = 0;
    else this.unreadCount += 1;
    this.triggerUpdate();
    if (isLocalAssistantId(this.assistantMessageId)) {
      // Without the socket the turn's message only exists here: the gateway's copy replaces it.
      this.reloadMessages().catch((error) => log.warn('[Session] 重新加载消息失败:', error));
    }
  }

  /** Stops the running turn (also when `force`, whatever this client believes). */
  async stop(force = false): Promise<void> {
    if ((!force && !this.isLoading) || this.isStopping) return;
    this.isStopping = true;
    this.triggerUpdate();
    this.streamToken++;
    this.withdrawApprovals(() => true);
    this.abortStream();
    try {
      const answer = await sessionsApi.resetSession(this.id);
      if (!ok(answer)) throw refusal(answer, '停止会话失败');
    } catch (error) {
      log.error('[Session] resetSession failed:', error);
    } finally {
      this.isStopping = false;
      this.triggerUpdate();
    }
  }

  /** Leaves the model (sign-out): the local stream ends here, the gateway's turn goes on. */
  detach(): void {
    this.streamToken++;
    this.withdrawApprovals(() => true);
    this.abortStream();
  }

  // ---------------------------------------------------------------- the event table

  private applyEvent(event: StreamEvent, channel: Channel): void {
    if (event.type === 'complete' && channel.kind === 'mirror')
      log.info(`[Session] 远端流完成: assistantMessageId=${this.assistantMessageId}`);
    const step = foldEvent(channel.fold, event, {
      channel: channel.kind,
      sessionId: this.id,
      content: () => this.currentContent(channel),
      listed: (id) => this.findMessageIndex(id) >= 0,
      now: Date.now(),
      typing: typingText(),
      compressing: compressingText(),
    });
    channel.fold = step.fold;
    channel.keep?.(step.fold);
    if (step.quota !== undefined) this.lastCompleteQuota = step.quota;
    if (step.remove !== undefined)
      this.messages = this.messages.filter((m) => m.id !== step.remove);
    if (step.append) this.messages = [...this.messages, step.append];
    if (step.write) channel.write(step.write);
    if (step.contextRequest) {
      this.contextRequest = step.contextRequest;
      this.triggerUpdate();
    }
    if (step.reasoningDone)
      this.markReasoningDone(
        step.reasoningDone.messageId as string | undefined,
        step.reasoningDone.turnIndex,
      );
    if (step.notify) this.triggerUpdate();
  }

  private currentContent(channel: Channel): string | undefined {
    const id = channel.kind === 'stream' ? this.assistantMessageId : this.mirrorTarget;
    return this.messages[this.findMessageIndex(id)]?.content;
  }

  // ---------------------------------------------------------------- the mirror

  /** The assistant message id of the mirror event being applied. */
  private mirrorTarget: string | null = null;

  /** Applies one "session_stream" payload. */
  applyRemoteStreamEvent(payload: SessionStreamPayload): void {
    const event = payload?.event;
    if (!event || typeof event.type !== 'string') return;
    this.touchActivity(event);
    if (this.mirrorChain) {
      this.chainMirror(() => this.applyMirror(payload, true));
      return;
    }
    this.applyMirror(payload, false);
  }

  private chainMirror(step: () => void | Promise<void>): void {
    const chain: Promise<void> = (this.mirrorChain ?? Promise.resolve())
      .then(step)
      .catch((error) => log.error('[Session] 镜像事件处理失败:', error))
      .finally(() => {
        if (this.mirrorChain === chain) this.mirrorChain = null;
      });
    this.mirrorChain = chain;
  }

  private applyMirror(payload: SessionStreamPayload, afterSync: boolean): void {
    const event = payload.event as StreamEvent;
    const id = typeof payload.assistantMessageId === 'string' ? payload.assistantMessageId : null;

    switch (event.type) {
      case 'approval_pending': {
        const { token, command, errorMessage } = approvalFields(event);
        if (!token || this.handledApprovalTokens.has(token)) return;
        this.handledApprovalTokens.add(token);
        void this.askApproval(token, command, errorMessage, 'mirror').then((approved) => {
          if (approved !== null) this.sendApprovalResponse(token, approved);
        });
        return;
      }
      case 'user_message': {
        const message = event.message as ChatMessage | undefined;
        if (message?.id && this.findMessageIndex(message.id) < 0) {
          this.messages = [...this.messages, message];
          this.triggerUpdate();
        }
        return;
      }
      case 'message_start':
        if (!id) return;
        this.lastCompleteQuota = null;
        this.mirrorFold = emptyFold();
        if (isLocalAssistantId(this.assistantMessageId)) this.rekeyTo(id);
        this.currentStreamMessageId = id;
        this.assistantMessageId = id;
        this.isLoading = true;
        if (this.findMessageIndex(id) < 0) this.appendAssistantPlaceholder(id);
        this.triggerUpdate();
        return;
      case 'error': {
        if (id && this.findMessageIndex(id) >= 0) {
          const message = this.messages[this.findMessageIndex(id)];
          if (Array.isArray(message.toolCalls) && message.toolCalls.length > 0)
            this.replaceMessage(this.findMessageIndex(id), { status: 'error' });
          else this.messages = this.messages.filter((m) => m.id !== id);
        }
        this.finishMirroredTurn(true, false);
        return;
      }
      case '[DONE]':
        this.finishMirroredTurn(false, false);
        return;
      default:
    }
    if (!UPDATE_EVENTS.has(event.type)) {
      this.applyMirrorEvent(event, null);
      return;
    }
    if (!id) return;
    if (this.findMessageIndex(id) < 0) {
      if (this.isLoading && isLocalAssistantId(this.assistantMessageId)) {
        // The mirror names the message that this client's stream shows under a local id.
        this.rekeyTo(id);
      } else if (!afterSync) {
        this.chainMirror(() => this.syncLatest());
        this.chainMirror(() => this.applyMirror(payload, true));
        return;
      } else {
        // The gateway has no copy yet: show the running turn from here on.
        this.isLoading = true;
        this.appendAssistantPlaceholder(id);
      }
    }
    this.applyMirrorEvent(event, id);
  }

  private applyMirrorEvent(event: StreamEvent, id: string | null): void {
    this.mirrorTarget = id;
    const channel: Channel = {
      kind: 'mirror',
      fold: this.mirrorFold,
      write: (fields) => {
        const index = this.findMessageIndex(id);
        if (index >= 0) this.replaceMessage(index, fields, true);
      },
      keep: (fold) => {
        this.mirrorFold = fold;
      },
    };
    this.applyEvent(event, channel);
  }

  private finishMirroredTurn(isError: boolean, silent: boolean): void {
    const wasActive = this.isLoading || this.handedOverToMirror;
    this.reasoningDone = {};
    this.handledApprovalTokens.clear();
    this.isLoading = false;
    this.handedOverToMirror = false;
    this.currentStreamMessageId = null;
    // A stream of this client that is still reading must not end the turn a second time.
    this.turn = null;
    this.takeSummary(this.mirrorFold);
    this.mirrorFold = emptyFold();
    this.withdrawApprovals(() => true);
    this.triggerUpdate();
    if (wasActive && !silent) this.runCompletion(isError);
  }

  /** Whether the turn runs and only the mirror moves it on (no stream of this client reads it). */
  get followsMirror(): boolean {
    return this.isLoading && (this.handedOverToMirror || this.turn === null);
  }

  /**
   * After the socket came back. What the mirror would have brought meanwhile never arrived: the
   * turn's end too, which would leave the session generating and its answer cut short for ever.
   * The gateway's state tells: a turn still running takes the gateway's copy of its message (and
   * one that ended while another began takes the stored messages first); an ended turn takes
   * the stored messages and finishes as the mirror's end marker would.
   */
  async resyncMirror(): Promise<void> {
    if (!this.followsMirror) return;
    let state: { isGenerating?: unknown; currentMessageId?: unknown };
    try {
      const answer = await sessionsApi.getSessionState(this.id);
      if (!ok(answer)) throw refusal(answer, '查询会话运行态失败');
      state = (answer.data ?? {}) as typeof state;
    } catch (error) {
      log.warn('[Session] 重连后查询会话运行态失败:', error);
      return;
    }
    if (!this.followsMirror) return;
    const current = typeof state.currentMessageId === 'string' ? state.currentMessageId : null;
    const stillRunning =
      state.isGenerating === true && (!current || current === this.assistantMessageId);
    if (stillRunning) {
      await this.syncLatest();
      return;
    }
    if (this.hasLoadedMessages) {
      await this.reloadMessages().catch((error) =>
        log.warn('[Session] 重连后重新加载消息失败:', error),
      );
    }
    if (!this.followsMirror) return;
    if (state.isGenerating === true && current) {
      // Another turn runs now: the mirror follows that one.
      this.assistantMessageId = current;
      this.currentStreamMessageId = current;
      this.mirrorFold = foldFrom(this.messages[this.findMessageIndex(current)]);
      this.triggerUpdate();
      return;
    }
    const last = this.messages[this.messages.length - 1];
    this.finishMirroredTurn(last?.role === 'assistant' && last.status === 'error', false);
  }

  /** "session_stopped": another client (or this one) stopped the turn. */
  applyRemoteStop(assistantMessageId?: string | null, removedUserMessageId?: string | null): void {
    if (removedUserMessageId) {
      this.messages = this.messages.filter(
        (m) => m.id !== removedUserMessageId && m.id !== assistantMessageId,
      );
    }
    this.clearPlan();
    this.finishMirroredTurn(false, true);
  }

  // ---------------------------------------------------------------- inserting mid-turn

  insertMessageMidTurn(
    content: string,
    attachments: readonly SendAttachment[] = [],
  ): Promise<boolean> {
    return this.insertOptimistic(content, attachments, 'insert');
  }

  interruptToolAndInsert(
    content: string,
    attachments: readonly SendAttachment[] = [],
  ): Promise<boolean> {
    return this.insertOptimistic(content, attachments, 'interrupt');
  }

  private async insertOptimistic(
    content: string,
    attachments: readonly SendAttachment[],
    how: 'insert' | 'interrupt',
  ): Promise<boolean> {
    let dataUrls: string[];
    try {
      dataUrls = await readAttachmentsAsDataUrls(attachments);
    } catch (error) {
      log.error(
        how === 'insert'
          ? '[Session] 插入消息读取附件失败:'
          : '[Session] 中断工具插入消息读取附件失败:',
        error,
      );
      return false;
    }
    const id = `user-${randomUuid()}`;
    this.messages = [
      ...this.messages,
      {
        id,
        sessionId: this.id,
        role: 'user',
        content,
        attachments: dataUrls,
        createdAt: new Date().toISOString(),
        midTurn: true,
      },
    ];
    this.triggerUpdate();
    const body = { content, attachments: dataUrls, userMessageId: id };
    try {
      const answer =
        how === 'insert'
          ? await sessionsApi.insertMessage(this.id, body)
          : await sessionsApi.interruptTool(this.id, body);
      const done = how === 'insert' ? !!answer?.inserted : answer?.success === true;
      if (!done) throw refusal(answer, '插入消息失败');
      return true;
    } catch (error) {
      log.error(
        how === 'insert' ? '[Session] 中途插入消息失败:' : '[Session] 中断工具插入消息失败:',
        error,
      );
      this.messages = this.messages.filter((m) => m.id !== id);
      this.triggerUpdate();
      return false;
    }
  }

  // ---------------------------------------------------------------- approvals

  setOnApprovalRequest(hook: ((request: ApprovalRequest) => void) | null): void {
    log.info('[approval-diag] 绑定授权监听', {
      sessionId: this.id,
      isOverwrite: this.onApprovalRequest !== null,
    });
    this.onApprovalRequest = hook;
  }

  setOnApprovalDismissed(hook: (() => void) | null): void {
    this.onApprovalDismissed = hook;
  }

  /** The request shown for this session, if any. */
  getApprovalDialog(): ApprovalRequest | null {
    const head = this.dialogRequests[0];
    return head ? { command: head.command, errorMessage: head.errorMessage } : null;
  }

  /** Asks the user; resolves with the answer (false when the request was withdrawn). */
  async requestApproval(
    token: string | undefined,
    command: string,
    errorMessage: string,
  ): Promise<boolean> {
    return (await this.askApproval(token, command, errorMessage, 'other')) === true;
  }

  private askApproval(
    token: string | undefined,
    command: string,
    errorMessage: string,
    origin: ApprovalOrigin,
  ): Promise<boolean | null> {
    void sendDesktopNotification({
      title: i18n.t('notification.approvalTitle'),
      body: command || errorMessage || i18n.t('notification.approvalBody'),
      ...(token
        ? {
            approval: {
              token,
              allowText: i18n.t('notification.allow'),
              denyText: i18n.t('notification.deny'),
            },
          }
        : {}),
    }).catch(() => false);
    const answer = new Promise<boolean | null>((resolve) => {
      const settle = (approved: boolean | null) => {
        if (token) this.approvalResolvers.delete(token);
        resolve(approved);
      };
      if (token) this.approvalResolvers.set(token, settle);
      this.openDialogRequest({ command, errorMessage, token, origin, settle });
    });
    log.info('[approval-diag] 授权请求触发', {
      sessionId: this.id,
      command,
      onApprovalRequestIsNull: this.onApprovalRequest === null,
    });
    return answer;
  }

  /** Opens a dialog request; resolves with the dialog's answer. */
  showApprovalDialog(command: string, errorMessage: string): Promise<boolean> {
    return new Promise<boolean>((resolve) => {
      this.openDialogRequest({
        command,
        errorMessage,
        origin: 'other',
        settle: (approved) => resolve(approved === true),
      });
    });
  }

  private openDialogRequest(request: DialogRequest): void {
    this.dialogRequests = [...this.dialogRequests, request];
    if (this.dialogRequests.length === 1) this.presentHead();
  }

  private presentHead(): void {
    const head = this.dialogRequests[0];
    if (!head) return;
    approvalDiag('approval-dialog-show', { sessionId: this.id, cmd: head.command.slice(0, 80) });
    const request = { command: head.command, errorMessage: head.errorMessage };
    if (this.onApprovalRequest) {
      this.onApprovalRequest(request);
    } else {
      log.warn('[approval-diag] onApprovalRequest 为 null，授权请求无人接');
      // Nothing would show the request: it waits in the window's queue all the same.
      approvalQueue.enqueue({ session: this, ...request });
    }
    this.triggerUpdate();
  }

  private dismissHead(): void {
    if (this.onApprovalDismissed) this.onApprovalDismissed();
    else approvalQueue.dequeue(this);
  }

  /** The dialog's answer to the request shown. */
  respondToApproval(approved: boolean): void {
    const head = this.dialogRequests[0];
    if (!head) return;
    this.dialogRequests = this.dialogRequests.slice(1);
    approvalDiag('approval-resolve', { sessionId: this.id, approved });
    // If the notification answered first the resolver is gone and this answer is dropped.
    if (!head.token || this.approvalResolvers.has(head.token)) head.settle(approved);
    this.presentHead();
    this.triggerUpdate();
  }

  /** The notification's answer; true when this session was waiting for the token. */
  resolveApprovalFromNotification(token: string, approved: boolean): boolean {
    const resolver = this.approvalResolvers.get(token);
    if (!resolver) return false;
    resolver(approved);
    const index = this.dialogRequests.findIndex((r) => r.token === token);
    if (index >= 0) {
      this.dialogRequests = this.dialogRequests.filter((_, i) => i !== index);
      if (index === 0) {
        this.dismissHead();
        this.presentHead();
      }
    }
    this.triggerUpdate();
    return true;
  }

  /** Withdraws open requests: their dialogs close and nothing is sent for them. */
  private withdrawApprovals(which: (request: DialogRequest) => boolean): void {
    if (this.dialogRequests.length === 0) return;
    const headGoes = which(this.dialogRequests[0]);
    const gone = this.dialogRequests.filter(which);
    this.dialogRequests = this.dialogRequests.filter((r) => !which(r));
    for (const request of gone) request.settle(null);
    if (headGoes) {
      this.dismissHead();
      this.presentHead();
    }
  }

  /** Sends the answer through the page's WebSocket send function, when one is published. */
  sendApprovalResponse(token: string | undefined, approved: boolean): void {
    const send = (globalThis as { __wsSend?: unknown }).__wsSend;
    if (typeof send !== 'function') return;
    try {
      send({ type: 'approval_response', payload: { token, approved } });
    } catch (error) {
      log.warn('[Session] 发送授权结果失败:', error);
    }
  }
}

function approvalFields(event: StreamEvent): {
  token: string | undefined;
  command: string;
  errorMessage: string;
} {
  const token =
    typeof event.approvalToken === 'string' && event.approvalToken
      ? event.approvalToken
      : undefined;
  const input = event.input as { command?: unknown } | undefined;
  return {
    token,
    command: typeof input?.command === 'string' ? input.command : '',
    errorMessage: typeof event.errorMessage === 'string' ? event.errorMessage : '',
  };
}
