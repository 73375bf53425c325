// Desktop notifications of the chat: the native toast (shown only while the main window is not
// in front of the user) in the desktop program, the browser's notification in the web form.
import { createLogger } from '../../logging';
import { invokeQuietly, isDesktop } from '../../platform';
import { firstChars } from '../model/helpers';

const log = createLogger('DesktopNotification');

export const NOTIFICATION_BODY_LIMIT = 120;

export interface DesktopNotificationRequest {
  title: string;
  body?: string;
  /** Asks for the reply form. */
  sessionId?: string;
  replyText?: string;
  viewText?: string;
  replyPlaceholder?: string;
  /** Asks for the approval buttons. */
  approval?: { token: string; allowText?: string; denyText?: string };
}

export function notificationBody(body: string | undefined): string {
  const text = (body ?? '').replace(/\s+/g, ' ').trim();
  const head = firstChars(text, NOTIFICATION_BODY_LIMIT);
  return head.length < text.length ? `${head}…` : text;
}

async function sendWebNotification(title: string, body: string): Promise<boolean> {
  try {
    if (typeof Notification === 'undefined') return false;
    if (typeof document !== 'undefined' && !document.hidden && document.hasFocus()) return false;
    if (Notification.permission === 'default') await Notification.requestPermission();
    if (Notification.permission !== 'granted') return false;
    new Notification(title, { body });
    return true;
  } catch (error) {
    log.warn('[Web] 发送桌面通知失败', { error: String(error) });
    return false;
  }
}

/** Answers true when a notification was shown. */
export async function sendDesktopNotification(
  request: DesktopNotificationRequest,
): Promise<boolean> {
  const title = (request.title ?? '').trim();
  if (!title) return false;
  const body = notificationBody(request.body);
  if (!isDesktop) return sendWebNotification(title, body);
  const answer = await invokeQuietly<boolean>('notify_when_main_hidden', {
    title,
    body,
    sessionId: request.sessionId ?? null,
    replyText: request.replyText ?? null,
    viewText: request.viewText ?? null,
    replyPlaceholder: request.replyPlaceholder ?? null,
    approvalToken: request.approval?.token ?? null,
    allowText: request.approval?.allowText ?? null,
    denyText: request.approval?.denyText ?? null,
  });
  log.info('notify ', answer);
  return answer === true;
}
