// Retrying an answer: the question before it is asked again with its text and its attachments.
// Both are copied before anything is deleted, and a send that never reaches the gateway puts
// them back into the session's input box, before what the user has typed there, so neither the
// question nor the draft is lost.
import type { ChatMessage, InputAttachment, Session } from '../../chat';
import { fetchAttachmentBlob } from '../../gateway';
import { createLogger } from '../../logging';

const log = createLogger('ChatRetry');

export interface RetryDraft {
  text: string;
  attachments: InputAttachment[];
}

export interface RetryDeps {
  /**
   * Puts the question back into the session's input box, before the draft it holds, with the
   * error that sent it back.
   */
  putBack: (sessionId: string, draft: RetryDraft, error?: string) => void;
  showToast: (message: string, type: 'error') => void;
  /** Translated texts: copy failed, delete failed. */
  texts: { copyFailed: string; deleteFailed: string };
}

/** A blob as a base64 data URL (read in slices, so large files do not overflow the call stack). */
export async function blobToDataUrl(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return `data:${blob.type || 'application/octet-stream'};base64,${btoa(binary)}`;
}

async function dataUrlToBlob(dataUrl: string): Promise<Blob> {
  return (await fetch(dataUrl)).blob();
}

const randomPart = () => Math.random().toString(36).slice(2, 11).padEnd(9, '0');

function nameOf(entry: unknown, index: number, mime: string): string {
  const name = entry && typeof entry === 'object' ? (entry as { name?: unknown }).name : undefined;
  if (typeof name === 'string' && name) return name;
  const ext = mime.split('/')[1]?.split(/[+;]/)[0] || 'bin';
  return `attachment-${index + 1}.${ext}`;
}

/**
 * The attachments of a sent message as input-box items: data URLs as they are, gateway URLs
 * fetched (the bearer goes only to the gateway's own origin) and read into data URLs.
 */
export async function copyMessageAttachments(
  attachments: ChatMessage['attachments'],
): Promise<InputAttachment[]> {
  const out: InputAttachment[] = [];
  const list: unknown[] = Array.isArray(attachments) ? attachments : [];
  for (const [index, entry] of list.entries()) {
    const url =
      typeof entry === 'string'
        ? entry
        : entry && typeof entry === 'object'
          ? (entry as { url?: unknown }).url
          : undefined;
    if (typeof url !== 'string' || !url) continue;
    const isData = /^data:/i.test(url);
    const blob = isData ? await dataUrlToBlob(url) : await fetchAttachmentBlob(url);
    const dataUrl = isData ? url : await blobToDataUrl(blob);
    const name = nameOf(entry, index, blob.type);
    const file = new File([blob], name, { type: blob.type });
    out.push({
      id: `file-${Date.now()}-${randomPart()}`,
      name,
      size: blob.size,
      mime: blob.type,
      file,
      dataUrl,
      preview: blob.type.startsWith('image/') ? dataUrl : undefined,
    });
  }
  return out;
}

/**
 * Asks the question before `message` again. Nothing happens while the session generates or
 * when the answer has no question before it.
 */
export async function retryMessage(
  session: Session,
  message: ChatMessage,
  deps: RetryDeps,
): Promise<void> {
  if (session.isLoading) return;
  const index = session.messages.findIndex((m) => m.id === message.id);
  const question = index > 0 ? session.messages[index - 1] : null;
  if (!question) return;

  let draft: RetryDraft;
  try {
    draft = {
      text: question.content ?? '',
      attachments: await copyMessageAttachments(question.attachments),
    };
  } catch (error) {
    log.error('复制重试消息失败:', error);
    deps.showToast(deps.texts.copyFailed, 'error');
    return;
  }

  for (const id of [question.id, message.id]) {
    try {
      await session.deleteMessageAsync(id);
    } catch (error) {
      log.error('删除消息失败:', error);
      deps.showToast(deps.texts.deleteFailed, 'error');
      await session.reloadMessages().catch((e) => log.error('重新加载消息失败:', e));
      return;
    }
  }

  // A turn that produced no event at all never reached the gateway: its question is not stored.
  const activityBefore = session.lastStreamActivityAt;
  let startError: string | null = null;
  let laterError: string | null = null;
  await session.sendMessage(
    draft.text,
    draft.attachments,
    undefined,
    (error) => {
      if (session.lastStreamActivityAt === activityBefore) startError = error;
      else laterError = error;
    },
    session.chatMode,
    session.memoryEnabled,
  );
  if (startError !== null) {
    deps.putBack(session.id, draft, startError);
    await session.reloadMessages().catch((e) => log.error('重新加载消息失败:', e));
  } else if (laterError !== null) {
    deps.showToast(laterError, 'error');
  }
}
