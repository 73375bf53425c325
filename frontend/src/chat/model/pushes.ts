// What the gateway's session pushes do to the model: the turn mirror, remote stops, title and
// setting updates, deletions the agent asks for, plan updates, and the reloads of "data_changed".
import {
  DEFAULT_CONCURRENCY,
  runWithConcurrency,
  type WsListener,
  type WsMessage,
} from '../../gateway';
import i18n from '../../i18n';
import { approvalDiag, approvalDiagCount, createLogger } from '../../logging';
import type { AgentManager } from './AgentManager';
import { isMessageWriteEvent, type Session } from './Session';
import type { PlanStep, SessionStreamPayload } from './types';

const log = createLogger('SessionPushes');

type Payload = Record<string, unknown>;

export interface ConfirmRequest {
  title?: string;
  message: string;
  type?: 'info' | 'warning' | 'danger';
  confirmText?: string;
  cancelText?: string;
}

export interface SessionPushDeps {
  manager: AgentManager;
  subscribe: (type: string, listener: WsListener) => () => void;
  send: (message: WsMessage) => boolean;
  showToast: (message: string, type?: 'info' | 'success' | 'warning' | 'error') => void;
  showConfirm: (request: ConfirmRequest) => Promise<boolean>;
  /** Listens for the socket opening again after it was lost. */
  onReconnect?: (listener: () => void) => () => void;
}

const str = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

function sessionOf(manager: AgentManager, payload: Payload): Session | null {
  const sessionId = str(payload.sessionId);
  if (!sessionId) return null;
  return manager.findSession(sessionId, str(payload.agentId) ?? null);
}

// ---- "session_switch" goes to the chat page ----

export type SessionSwitchHandler = (request: {
  sessionId: string;
  title: string;
  agentId?: string;
}) => void | Promise<void>;

let switchHandler: SessionSwitchHandler | null = null;

/** The chat page registers how it switches (null when it unmounts). */
export function setSessionSwitchHandler(handler: SessionSwitchHandler | null): void {
  switchHandler = handler;
}

// ---- one handler per message type ----

/** Whether a session generated when the page last heard of it through a mirrored event. */
const toldGenerating = new WeakMap<Session, boolean>();

export function applySessionStream(manager: AgentManager, payload: SessionStreamPayload): void {
  const type = payload?.type ?? payload?.eventType ?? 'unknown';
  if (type === 'heartbeat' || type.includes('chunk')) approvalDiagCount(`ws:${type}`);
  else approvalDiag('ws-mirror', { type });
  const session = sessionOf(manager, payload as unknown as Payload);
  if (!session) return;
  session.applyRemoteStreamEvent(payload);
  // A write into the turn's message has told the views of messages; the page hears the rest, and
  // with the next event whether the session generates when that changed out of its sight (a
  // mirror that joins a turn half-way learns it only after reading the messages again).
  const write = isMessageWriteEvent(String(payload?.event?.type));
  if (write && toldGenerating.get(session) === session.isLoading) return;
  toldGenerating.set(session, session.isLoading);
  manager.triggerUpdate();
}

export function applySessionStopped(manager: AgentManager, payload: Payload): void {
  const session = sessionOf(manager, payload);
  if (!session) return;
  log.info(`[SessionStopped] 会话 ${session.id} 已被其他终端停止`);
  session.applyRemoteStop(str(payload.assistantMessageId), str(payload.removedUserMessageId));
  manager.triggerUpdate();
}

/** "session_updated"; the agent must match `agentId` exactly. */
export function applySessionUpdated(manager: AgentManager, payload: Payload): void {
  const sessionId = str(payload.sessionId);
  const agent = manager.getAgent(String(payload.agentId ?? ''));
  const session = sessionId && agent ? agent.getSession(sessionId) : null;
  let changed = false;
  if (session && typeof payload.unreadCount === 'number') {
    session.unreadCount = payload.unreadCount;
    if ('lastMessageSummary' in payload)
      session.lastMessageSummary = str(payload.lastMessageSummary) ?? '';
    if (typeof payload.updatedAt === 'string') session.updatedAt = payload.updatedAt;
    if (typeof payload.permissionMode === 'string') session.permissionMode = payload.permissionMode;
    changed = true;
  }
  if (session && typeof payload.permissionMode === 'string') {
    if (session.permissionMode !== payload.permissionMode) {
      session.permissionMode = payload.permissionMode;
      changed = true;
    }
  }
  if (session && typeof payload.useSystemMode === 'boolean') {
    if (session.useSystemMode !== payload.useSystemMode) {
      session.useSystemMode = payload.useSystemMode;
      changed = true;
    }
  }
  if (session && 'selectModelId' in payload) {
    const model = str(payload.selectModelId);
    if (session.selectModelId !== model) {
      if (model === undefined) delete session.selectModelId;
      else session.selectModelId = model;
      changed = true;
    }
  }
  const title = str(payload.title);
  if (sessionId && title !== undefined) {
    log.info(
      `[SessionUpdated] 会话 ${sessionId} 标题更新: ${title}${payload.isNew ? '（新会话）' : ''}`,
    );
    if (agent?.sessions) {
      if (session) {
        session.title = title;
        if ('memory' in payload) session.memory = str(payload.memory) ?? '';
        if ('parentSessionId' in payload)
          session.parentSessionId = str(payload.parentSessionId) ?? null;
        changed = true;
      } else if (payload.isNew === true) {
        const now = new Date().toISOString();
        const created = agent.makeSession({
          id: sessionId,
          agentId: agent.id,
          title,
          parentSessionId: str(payload.parentSessionId) ?? null,
          createdAt: str(payload.createdAt) ?? now,
          updatedAt: str(payload.updatedAt) ?? now,
          useSystemMode:
            typeof payload.useSystemMode === 'boolean' ? payload.useSystemMode : undefined,
          selectModelId: str(payload.selectModelId),
          unreadCount: 0,
        });
        agent.sessions = [created, ...agent.sessions];
        log.info(`[SessionUpdated] 新会话 ${sessionId} 已插入侧边栏`);
        changed = true;
      }
    }
  }
  if (changed) manager.triggerUpdate();
}

/** The text of the delete confirmation the agent asks for. */
export function deleteConfirmMessage(payload: Payload): string {
  const title = str(payload.title) || str(payload.sessionId) || '';
  const parts = [i18n.t('chat.aiDeleteSessionConfirm', { title })];
  const children = Number(payload.childCount ?? 0);
  const generating = Number(payload.generatingCount ?? 0);
  if (children > 0) parts.push(i18n.t('chat.deleteCascadeChildren', { count: children }));
  if (generating > 0) parts.push(i18n.t('chat.deleteCascadeGenerating', { count: generating }));
  return parts.join(' ');
}

export async function answerDeleteConfirm(deps: SessionPushDeps, payload: Payload): Promise<void> {
  const sessionId = str(payload.sessionId);
  const token = str(payload.token);
  if (!sessionId || !token) return;
  log.info(
    `[SessionDelete] 收到删除确认请求: ${str(payload.title) ?? ''} (${sessionId}), 子会话 ${Number(payload.childCount ?? 0)} 个, 生成中 ${Number(payload.generatingCount ?? 0)} 个`,
  );
  let confirmed = false;
  try {
    confirmed = await deps.showConfirm({ message: deleteConfirmMessage(payload), type: 'danger' });
  } catch (error) {
    log.warn('[SessionDelete] 确认框失败:', error);
  }
  deps.send({ type: 'session_delete_confirm_response', payload: { token, confirmed } });
}

export function applySessionDeleted(deps: SessionPushDeps, payload: Payload): void {
  const sessionId = str(payload.sessionId);
  if (!sessionId) return;
  const title = str(payload.title) ?? '';
  deps.manager.findAgentOfSession(sessionId)?.removeSessionLocal(sessionId);
  if (payload.isRoot !== false)
    deps.showToast(i18n.t('chat.sessionDeletedToast', { title }), 'info');
  log.info(`[SessionDelete] 会话已删除: ${title} (${sessionId})`);
  deps.manager.triggerUpdate();
}

export function applyPlanUpdated(manager: AgentManager, payload: Payload): void {
  const sessionId = str(payload.sessionId);
  if (!sessionId || !Array.isArray(payload.steps)) return;
  log.info(`[PlanUpdated] 会话 ${sessionId} 计划更新: ${payload.steps.length} 步`);
  approvalDiagCount('ws:plan_updated');
  const session = manager.findSession(sessionId, str(payload.agentId) ?? null);
  if (!session) return;
  session.updatePlan(payload.steps as PlanStep[], str(payload.planStatus));
  manager.triggerUpdate();
}

function requestSwitch(manager: AgentManager, payload: Payload): void {
  const sessionId = str(payload.sessionId);
  if (!sessionId) return;
  const title = str(payload.title) ?? '';
  log.info(`[SessionSwitch] AI 请求切换会话: ${title} (${sessionId})`);
  const agentId = str(payload.agentId) ?? manager.findAgentOfSession(sessionId)?.id;
  if (!agentId) {
    log.warn(`[SessionSwitch] 找不到会话 ${sessionId} 所属 agent`);
    return;
  }
  if (!switchHandler) return;
  Promise.resolve(switchHandler({ sessionId, title, agentId })).catch((error) =>
    log.error('[SessionSwitch] 切换会话失败:', error),
  );
}

/**
 * After a lost socket came back: every turn followed through the mirror reads the gateway's
 * state and messages again (at most five sessions at once), since its pushes meanwhile, its end
 * among them, were lost.
 */
export async function resyncMirroredTurns(manager: AgentManager): Promise<void> {
  const following = manager.getLoadedSessions().filter((s) => s.followsMirror);
  if (following.length === 0) return;
  log.info(`[SessionResync] 重连后重新读取 ${following.length} 个镜像中的会话`);
  await runWithConcurrency(following, DEFAULT_CONCURRENCY, (s) => s.resyncMirror());
  manager.triggerUpdate();
}

/** Subscribes every session push; answers the unsubscribe function. */
export function subscribeSessionPushes(deps: SessionPushDeps): () => void {
  const { manager, subscribe } = deps;
  const payloadOf = (message: WsMessage) => (message.payload ?? {}) as Payload;
  const offs = [
    subscribe('session_stream', (m) =>
      applySessionStream(manager, payloadOf(m) as unknown as SessionStreamPayload),
    ),
    subscribe('session_stopped', (m) => applySessionStopped(manager, payloadOf(m))),
    subscribe('session_updated', (m) => applySessionUpdated(manager, payloadOf(m))),
    subscribe('session_delete_confirm', (m) => void answerDeleteConfirm(deps, payloadOf(m))),
    subscribe('session_deleted', (m) => applySessionDeleted(deps, payloadOf(m))),
    subscribe('session_delete_cancelled', () => {
      deps.showToast(i18n.t('chat.deleteSessionCancelled'), 'info');
      log.info('[SessionDelete] 删除请求已被 AI 取消');
    }),
    subscribe('session_switch', (m) => requestSwitch(manager, payloadOf(m))),
    subscribe('plan_updated', (m) => applyPlanUpdated(manager, payloadOf(m))),
    deps.onReconnect?.(() => void resyncMirroredTurns(manager)) ?? (() => {}),
  ];
  return () => offs.forEach((off) => off());
}

/**
 * The model's part of a "data_changed" push: reloads what the resource names (at most five
 * requests at once) and notifies. Never rejects; the caller dispatches the window event after it.
 */
export async function reloadModelForDataChanged(
  manager: AgentManager,
  resource: string,
): Promise<void> {
  try {
    if (resource === 'agent') {
      await manager.reloadAgents();
    } else if (resource === 'session') {
      const agents = manager.getAgents().filter((a) => a.hasLoadedSessions);
      await runWithConcurrency(agents, DEFAULT_CONCURRENCY, (a) => a.reloadSessionsAsync());
    } else if (resource === 'message') {
      const sessions = manager.getLoadedSessions().filter((s) => s.hasLoadedMessages);
      await runWithConcurrency(sessions, DEFAULT_CONCURRENCY, (s) => s.reloadMessages());
    } else {
      return;
    }
    manager.triggerUpdate();
  } catch (error) {
    log.error('[DataChanged] 刷新失败:', error);
  }
}
