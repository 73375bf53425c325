// A reply typed into a desktop notification: sent into its session as a new message, or queued
// behind the turn that is still running there.
import i18n from '../../i18n';
import { createLogger } from '../../logging';
import { listenPayload } from '../../platform';
import type { AgentManager } from '../model/AgentManager';

const log = createLogger('AppContext');

export type NotificationReplyOutcome = 'ignored' | 'missing' | 'queued' | 'sent' | 'failed';

export async function handleNotificationReply(
  manager: AgentManager,
  payload: { sessionId?: unknown; text?: unknown } | null | undefined,
): Promise<NotificationReplyOutcome> {
  const sessionId = typeof payload?.sessionId === 'string' ? payload.sessionId : '';
  const text = typeof payload?.text === 'string' ? payload.text.trim() : '';
  if (!sessionId || !text) return 'ignored';
  const session = manager.getLoadedSessions().find((s) => s.id === sessionId);
  if (!session) {
    log.warn('[Notification] 回复失败：会话不存在', { sessionId });
    return 'missing';
  }
  if (session.isLoading) {
    // A send now would be ignored while the turn runs; the queue sends it when the turn ends.
    session.addToQueue(text, []);
    log.info('[Notification] 会话正在生成，通知回复已加入队列', { sessionId });
    return 'queued';
  }
  try {
    await session.sendMessage(text, [], i18n.t('chat.assistantTyping'), (error) =>
      log.warn('[Notification] 回复发送失败', { error }),
    );
    log.info('[Notification] 通知回复已代发', { sessionId });
    return 'sent';
  } catch (error) {
    log.warn('[Notification] 回复发送异常', { error: String(error) });
    return 'failed';
  }
}

/** Listens for "notification-reply" (desktop program only); answers the unlisten function. */
export function listenNotificationReplies(manager: AgentManager): () => void {
  try {
    return listenPayload<{ sessionId?: unknown; text?: unknown }>('notification-reply', (p) => {
      void handleNotificationReply(manager, p);
    });
  } catch {
    return () => {};
  }
}
