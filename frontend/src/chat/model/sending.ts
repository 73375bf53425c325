// Sending from the chat page: the recovery of failed sends (a retry for network-type failures,
// once per turn, else an error toast), the message queue run between turns and "continue".
import i18n from '../../i18n';
import { createLogger } from '../../logging';
import type { Session } from './Session';
import type { ChatMode, InputAttachment, QueueItem, SendAttachment } from './types';

const log = createLogger('ChatSend');

export const RETRY_DELAY_MS = 2000;

export interface SendRecoveryOptions {
  chatMode?: ChatMode;
  enableMemory?: boolean;
  showToast: (message: string, type: 'error') => void;
  /**
   * The send-error rules that run first (billing errors, a busy system): answers true when it
   * handled the error. Without one, the rules the chat page registered run.
   */
  handleFirst?: SendErrorRules;
  retryDelayMs?: number;
}

/** `error` is the error as it came (an object keeps its fields), `text` its user-facing text. */
export type SendErrorRules = (text: string, session: Session, error: unknown) => boolean;

let pageRules: SendErrorRules | null = null;

/**
 * The chat page's own rules for the failed sends of the page; the returned function removes
 * them again (only while they are still the registered ones).
 */
export function registerSendErrorRules(rules: SendErrorRules): () => void {
  pageRules = rules;
  return () => {
    if (pageRules === rules) pageRules = null;
  };
}

/** Errors that a second try may get past. */
export function isRetryableSendError(text: string): boolean {
  return (
    text.includes('exceed max message tokens') ||
    text.includes('网络请求失败') ||
    text.toLowerCase().includes('fetch failed')
  );
}

/**
 * Sends with the chat page's error rules: a retryable failure is sent again 2 s later (at most
 * once per turn, with the original attachments); any other error, and a failed retry, is shown.
 */
export function sendWithRecovery(
  session: Session,
  content: string,
  attachments: readonly SendAttachment[],
  options: SendRecoveryOptions,
): Promise<boolean> {
  const send = (text: string, items: readonly SendAttachment[], mayRetry: boolean) =>
    session.sendMessage(
      text,
      items,
      undefined,
      (text, error) => onError(text, error, mayRetry),
      options.chatMode,
      options.enableMemory,
    );

  const onError = (text: string, error: unknown, mayRetry: boolean) => {
    const first = options.handleFirst ?? pageRules;
    if (first?.(text, session, error ?? text)) return;
    if (!mayRetry || !isRetryableSendError(text)) {
      options.showToast(text, 'error');
      return;
    }
    setTimeout(() => {
      session.isLoading = false;
      const last = session.messages[session.messages.length - 1];
      const retry =
        last?.role === 'user'
          ? (() => {
              session.setMessages(session.messages.slice(0, -1));
              return send(last.content, attachments, false);
            })()
          : send(i18n.t('chat.continue'), [], false);
      retry.catch((error) => {
        if (!isAbortError(error)) log.error('Auto-retry failed:', error);
      });
    }, options.retryDelayMs ?? RETRY_DELAY_MS);
  };

  return send(content, attachments, true);
}

function isAbortError(error: unknown): boolean {
  const e = error as { name?: unknown; message?: unknown } | null;
  return !!e && (e.name === 'AbortError' || e.message === 'aborted');
}

/** A queued message's sender: answers whether it went through (void counts as sent). */
export type QueuedSend = (
  content: string,
  attachments: InputAttachment[],
) => Promise<boolean | void>;

let deliveredHandler: ((item: QueueItem) => void) | null = null;

/**
 * Who hears that a queued item carrying a task was delivered (the application context completes
 * the task); null removes it.
 */
export function setQueuedTaskDeliveredHandler(handler: ((item: QueueItem) => void) | null): void {
  deliveredHandler = handler;
}

/** Reports a queued item as delivered when it runs a task. */
export function queuedItemDelivered(item: QueueItem): void {
  if (!item.taskId) return;
  try {
    deliveredHandler?.(item);
  } catch (error) {
    log.error('Queued task hand-over failed:', error);
  }
}

/** The item being sent from each session's queue. */
const sendingItem = new WeakMap<Session, string>();

/**
 * Sends the first queued message when the session is idle (and auto-execute is on, unless
 * forced) and that message is not being edited; `send` is the chat page's send with its mode
 * and error handling.
 */
export async function runQueue(session: Session, send: QueuedSend, force = false): Promise<void> {
  if (session.isLoading) return;
  if (!force && !session.messageQueueAutoExecute) return;
  const [first, ...rest] = session.messageQueue;
  if (!first) return;
  // The item open in the editor waits until its edit is saved or cancelled (which runs the
  // queue again): sending it now would send the old text and lose what is being typed.
  if (session.editingQueueItemId === first.id) return;
  const item = { ...first, priority: false };
  if (sendingItem.get(session) === item.id) {
    session.messageQueue = [item, ...rest];
    await session.saveMessageQueueState();
    return;
  }
  sendingItem.set(session, item.id);
  session.messageQueue = rest;
  session.triggerUpdate();
  void session.saveMessageQueueState();
  try {
    if ((await send(item.content, item.attachments)) !== false) queuedItemDelivered(item);
  } catch (error) {
    if (!isAbortError(error)) log.error('Send queued message error:', error);
  } finally {
    if (sendingItem.get(session) === item.id) sendingItem.delete(session);
  }
}

/** "Continue" after a failed turn. */
export function sendContinue(send: QueuedSend): Promise<boolean | void> {
  return send(i18n.t('chat.continue'), []);
}
