// A desktop notification whenever a turn of a loaded session ends, with a reply box, so that the
// user can answer without going back to the window. The native side shows it only while the main
// window is out of sight.
import i18n from '../../i18n';
import { createLogger } from '../../logging';
import type { AgentManager } from '../model/AgentManager';
import type { Session } from '../model/Session';
import { sendDesktopNotification } from './desktopNotification';

const log = createLogger('AppContext');

export function notifySessionEnd(session: Session, isError: boolean): Promise<boolean> {
  const t = i18n.t.bind(i18n);
  const body = isError
    ? t('notification.sessionFailedBody')
    : session.getLastMessageSummary() || t('notification.sessionCompletedBody');
  log.info('[Notification] 会话完成，尝试发送桌面通知', { sessionId: session.id, isError });
  return sendDesktopNotification({
    title: session.title.trim() || t('notification.sessionCompletedTitle'),
    body,
    sessionId: session.id,
    replyText: t('notification.reply'),
    viewText: t('notification.view'),
    replyPlaceholder: t('notification.replyPlaceholder'),
  }).then((sent) => {
    log.info('[Notification] 桌面通知结果', { sent });
    return sent;
  });
}

/**
 * Keeps one completion listener on every loaded session of every agent (a replaced session object
 * gets a new one, a session that is gone loses its own); answers the function that removes them.
 */
export function watchSessionEnds(manager: AgentManager): () => void {
  const listening = new Map<string, { session: Session; off: () => void }>();
  const sync = () => {
    const loaded = new Map(manager.getLoadedSessions().map((s) => [s.id, s]));
    for (const [id, entry] of listening) {
      if (loaded.get(id) === entry.session) continue;
      entry.off();
      listening.delete(id);
    }
    for (const [id, session] of loaded) {
      if (listening.has(id)) continue;
      const off = session.subscribe((notice) => {
        if (notice.type === 'complete') void notifySessionEnd(session, notice.failed);
      });
      listening.set(id, { session, off });
    }
  };
  sync();
  const offManager = manager.subscribe(sync);
  // A session can be loaded without a notice of the manager; its first update shows it.
  const offSessions = manager.observeSessions((session) => {
    if (listening.get(session.id)?.session !== session) sync();
  });
  return () => {
    offManager();
    offSessions();
    for (const entry of listening.values()) entry.off();
    listening.clear();
  };
}
