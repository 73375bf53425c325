// What the input's buttons do. The chat page and a running-view card share the input and differ
// only where noted: the page sends with its error recovery and runs the queue, a card sends
// plainly and leaves the queue to its auto-execute flag.
import i18n from '../../i18n';
import { createLogger } from '../../logging';
import { showToast } from '../../ui/toast';
import { queuedItemDelivered, runQueue, sendWithRecovery } from '../model/sending';
import type { Session } from '../model/Session';
import type { InputAttachment, QueueItem } from '../model/types';
import { releaseItem, toQueuedItems } from './attachments';
import { putBackDraft } from './draftStore';

const log = createLogger('ChatInput');

export type InputVariant = 'page' | 'card';

/** Sends (or queues, while a turn runs) a message of the input box. */
export type SendHandler = (text: string, attachments: InputAttachment[]) => Promise<boolean | void>;

/** Starts a turn with the session's own chat mode and memory flag. */
export function startTurn(
  session: Session,
  variant: InputVariant,
  text: string,
  attachments: readonly InputAttachment[],
): Promise<boolean> {
  const showError = (message: string) => showToast(message, 'error', 3000);
  if (variant === 'page')
    return sendWithRecovery(session, text, attachments, {
      chatMode: session.chatMode,
      enableMemory: session.memoryEnabled,
      showToast: showError,
    });
  return session.sendMessage(
    text,
    attachments,
    undefined,
    showError,
    session.chatMode,
    session.memoryEnabled,
  );
}

/**
 * The default send of the input: the files are read into data URLs first, then a running turn
 * queues the message and an idle session starts a turn. A file that cannot be read (deleted or
 * moved since it was picked) sends the text and the attachments back into the box with the
 * error: the box was emptied when the message left it.
 */
export async function sendFromInput(
  session: Session,
  variant: InputVariant,
  text: string,
  attachments: InputAttachment[],
): Promise<void> {
  if (!text && attachments.length === 0) return;
  let items: InputAttachment[];
  try {
    items = await toQueuedItems(attachments);
  } catch (error) {
    log.error('读取附件失败:', error);
    putBackDraft(session.id, { text, attachments }, i18n.t('chat.attachmentReadFailed'));
    return;
  }
  attachments.forEach(releaseItem);
  if (session.isLoading) {
    session.addToQueue(text, items);
    if (variant === 'page') void runQueue(session, (t, a) => startTurn(session, 'page', t, a));
    return;
  }
  await startTurn(session, variant, text, items);
}

type InsertHow = 'insert' | 'interrupt';

/**
 * "Insert" and "interrupt and insert" of a queued item: while a turn runs the item goes into
 * it (back at the front, marked, when that fails); when idle it moves first and is sent.
 */
export async function prioritiseQueueItem(
  session: Session,
  variant: InputVariant,
  item: QueueItem,
  how: InsertHow,
  send: SendHandler,
): Promise<void> {
  if (session.isLoading) {
    session.removeFromQueue(item.id);
    const inserted =
      how === 'insert'
        ? await session.insertMessageMidTurn(item.content, item.attachments)
        : await session.interruptToolAndInsert(item.content, item.attachments);
    if (!inserted) session.restoreQueueItem({ ...item, priority: true });
    else queuedItemDelivered(item);
    return;
  }
  session.prioritizeQueueItem(item.id);
  if (variant === 'page') {
    await runQueue(session, send, true);
    return;
  }
  if (!session.messageQueueAutoExecute) return;
  const [first, ...rest] = session.messageQueue;
  if (!first) return;
  session.messageQueue = rest;
  session.triggerUpdate();
  void session.saveMessageQueueState();
  if ((await send(first.content, first.attachments)) !== false) queuedItemDelivered(first);
}

/**
 * Ends the edit of a queued item, keeping (`save`) or dropping what was typed. The queue holds at
 * an item being edited, so the page runs it now; a card leaves it to its next turn.
 */
export function endQueueEdit(
  session: Session,
  variant: InputVariant,
  item: QueueItem,
  save: boolean,
  send: SendHandler,
): void {
  if (save) session.saveEditingQueueItem(item.id);
  else session.setEditingQueueItem(null);
  if (variant === 'page') void runQueue(session, send);
}

/** The auto-execute switch: the page runs the queue when it changes, a card only sets it. */
export function setAutoExecute(
  session: Session,
  variant: InputVariant,
  on: boolean,
  send: SendHandler,
): void {
  session.setMessageQueueAutoExecute(on);
  if (variant === 'page') void runQueue(session, send);
}
