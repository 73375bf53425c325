// The input area of a session, on the chat page and in every running-view card: the text box
// with its draft, attachments by picker, paste and drop, the main button (send, stop,
// continue), the queue panel and the switches row.
import { ArrowDown, ArrowUp, FastForward, Paperclip, Square } from 'lucide-react';
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import i18n from '../../i18n';
import { createLogger } from '../../logging';
import type { Session } from '../model/Session';
import type { InputAttachment } from '../model/types';
import { AttachmentChips } from './AttachmentChips';
import { releaseItem } from './attachments';
import { sendFromInput, type InputVariant, type SendHandler } from './actions';
import type { TierModel } from './contextUsage';
import { updateDraft, useDraft } from './draftStore';
import { continueOffered, mainButton } from './mainButton';
import { QueuePanel } from './QueuePanel';
import { SwitchesRow } from './SwitchesRow';
import { takeFiles } from './takeFiles';
import { useSessionVersion } from '../model/useSessionVersion';
import { isDesktop } from '../../platform';
import { showToast } from '../../ui/toast';
import { getDraft } from './draftStore';
import {
  baseName,
  claimDroppedPaths,
  listenForDroppedPaths,
  pathsOfUriList,
  readDroppedFile,
} from './nativeDrop';

const log = createLogger('ChatInput');

const MAX_BOX_HEIGHT = 200;

const Area = styled.div<{ $card: boolean }>`
  position: relative;
  flex: none;
  padding: ${({ $card }) => ($card ? '6px 10px 8px' : '8px 24px 10px')};
`;

const Box = styled.div<{ $dragging: boolean }>`
  position: relative;
  display: flex;
  flex-direction: column;
  gap: 8px;
  padding: 10px 12px 8px;
  border-radius: 16px;
  border: 1px solid ${({ $dragging, theme }) => ($dragging ? theme.primary : theme.border)};
  background: ${({ theme }) => theme.surface};
  box-shadow: ${({ theme }) => theme.shadows.card};
  &:focus-within {
    border-color: ${({ theme }) => theme.primary};
  }
  textarea {
    width: 100%;
    box-sizing: border-box;
    border: none;
    outline: none;
    resize: none;
    background: transparent;
    color: ${({ theme }) => theme.text};
    font: inherit;
    font-size: 14px;
    line-height: 1.5;
    max-height: ${MAX_BOX_HEIGHT}px;
    padding: 0;
  }
  textarea.measure {
    position: absolute;
    top: 0;
    left: 0;
    height: 0;
    overflow: hidden;
    visibility: hidden;
    pointer-events: none;
  }
`;

const Toolbar = styled.div`
  display: flex;
  align-items: center;
  gap: 8px;
  > :first-child {
    flex: none;
  }
  .spacer {
    flex: 1;
  }
`;

const Round = styled.button<{ $kind?: string }>`
  flex: none;
  width: 32px;
  height: 32px;
  border-radius: 50%;
  border: none;
  display: flex;
  align-items: center;
  justify-content: center;
  cursor: pointer;
  color: ${({ $kind, theme }) => ($kind === 'stop' ? '#fff' : theme.onPrimary)};
  background: ${({ $kind, theme }) => ($kind === 'stop' ? theme.error : theme.primary)};
  &:disabled {
    cursor: not-allowed;
    opacity: 0.4;
  }
`;

const Plain = styled.button`
  flex: none;
  width: 30px;
  height: 30px;
  border: none;
  border-radius: 8px;
  display: flex;
  align-items: center;
  justify-content: center;
  cursor: pointer;
  background: transparent;
  color: ${({ theme }) => theme.textSecondary};
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;

const Hint = styled.div`
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
  kbd {
    font: inherit;
    font-size: 11px;
    padding: 0 4px;
    border-radius: 4px;
    border: 1px solid ${({ theme }) => theme.border};
    background: ${({ theme }) => theme.surfaceSoft};
  }
`;

const Note = styled.div`
  margin-top: 6px;
  text-align: center;
  font-size: 11px;
  color: ${({ theme }) => theme.textSecondary};
`;

const ErrorLine = styled.div`
  font-size: 12px;
  color: ${({ theme }) => theme.error};
`;

const Stopping = styled.div`
  font-size: 12px;
  color: ${({ theme }) => theme.warning};
`;

const DropOverlay = styled.div`
  position: absolute;
  inset: 0;
  z-index: 5;
  border-radius: 16px;
  border: 2px dashed ${({ theme }) => theme.primary};
  background: rgba(${({ theme }) => theme.primaryRgb}, 0.08);
  display: flex;
  flex-direction: column;
  align-items: center;
  justify-content: center;
  gap: 4px;
  color: ${({ theme }) => theme.primary};
  font-size: 13px;
  pointer-events: none;
  span:first-child {
    font-size: 24px;
  }
`;

const ToBottom = styled.button`
  position: absolute;
  top: -40px;
  left: 50%;
  transform: translateX(-50%);
  width: 32px;
  height: 32px;
  border-radius: 50%;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.textSecondary};
  box-shadow: ${({ theme }) => theme.shadows.popup};
  display: flex;
  align-items: center;
  justify-content: center;
  cursor: pointer;
`;

export interface ChatInputProps {
  session: Session;
  variant: InputVariant;
  /** Replaces the default send (queue while a turn runs, else a turn of the session's modes). */
  onSend?: SendHandler;
  /** Called after a message left the box (sent or queued). */
  onAfterSend?: () => void;
  /** Whether the message list shows its end; when not, a button offers to scroll there. */
  atBottom?: boolean;
  onScrollToBottom?: () => void;
  /** The session's selected model, for the context stages. */
  tierModel?: TierModel | null;
}

const mainIcon = {
  stop: <Square size={12} fill="currentColor" />,
  continue: <FastForward size={15} />,
  send: <ArrowUp size={17} />,
};

// In the desktop program a drag of files from another program shows only its URI list.
const carriesFiles = (types: readonly string[] | DOMStringList) => {
  const list = Array.from(types as ArrayLike<string>);
  return list.includes('Files') || (isDesktop && list.includes('text/uri-list'));
};

// Memoised: it follows its session on its own, and the chat page re-renders for every frame of a
// streamed turn (header, sidebar) without anything the input shows changing.
export const ChatInput = memo(function ChatInput({
  session,
  variant,
  onSend,
  onAfterSend,
  atBottom = true,
  onScrollToBottom,
  tierModel,
}: ChatInputProps) {
  const { t } = useTranslation();
  // Of the messages the input shows only whether the last one failed, which a turn's end tells.
  useSessionVersion(session, { withMessageWrites: false });
  const draft = useDraft(session.id);
  const box = useRef<HTMLTextAreaElement>(null);
  const measure = useRef<HTMLTextAreaElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  const composing = useRef(false);
  const dragDepth = useRef(0);
  const [dragging, setDragging] = useState(false);
  // The text is kept here while an input method composes and written to the draft afterwards.
  const [text, setText] = useState(() => draft.text || session.draftInput);

  useEffect(() => {
    if (!composing.current) setText(draft.text);
  }, [draft.text]);

  // A draft left on the session object (older callers) seeds the store once.
  useEffect(() => {
    if (!draft.text && session.draftInput) updateDraft(session.id, { text: session.draftInput });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session]);

  // The box grows with its text up to MAX_BOX_HEIGHT. The text's height is measured on a hidden
  // copy of the box: resizing the box itself to measure it would lay out the whole page around
  // it on every key (a long chat's every message in the desktop webview), where now the page
  // moves only when the height really changes.
  useLayoutEffect(() => {
    const el = box.current;
    const copy = measure.current;
    if (!el || !copy) return;
    copy.style.width = `${el.offsetWidth}px`;
    copy.value = el.value;
    const content = copy.scrollHeight;
    const height = `${Math.min(content, MAX_BOX_HEIGHT)}px`;
    const overflow = content > MAX_BOX_HEIGHT ? 'auto' : 'hidden';
    if (el.style.height !== height) el.style.height = height;
    if (el.style.overflowY !== overflow) el.style.overflowY = overflow;
  }, [text]);

  const generating = session.isLoading;
  useEffect(() => {
    if (variant === 'page' && !generating) box.current?.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session, variant]);

  const writeText = (value: string) => {
    setText(value);
    session.setDraftInput(value);
    if (!composing.current) updateDraft(session.id, { text: value });
  };

  const attachments = draft.attachments;
  const setAttachments = (list: InputAttachment[]) =>
    updateDraft(session.id, { attachments: list });
  const addFiles = (files: File[], origin: 'file' | 'paste' | 'drag') => {
    if (files.length === 0) return;
    setAttachments(takeFiles(attachments, files, origin));
  };

  useEffect(() => listenForDroppedPaths(), []);

  // Files the desktop program reports for a drop on this box: read one after another, each
  // added within the caps to the draft as it is then.
  const addDroppedPaths = async (sessionId: string, paths: readonly string[]) => {
    for (const path of paths) {
      try {
        const file = await readDroppedFile(path);
        const current = getDraft(sessionId).attachments;
        updateDraft(sessionId, { attachments: takeFiles(current, [file], 'drag') });
      } catch (error) {
        const reason = error instanceof Error ? error.message : String(error);
        showToast(t('chat.attachmentNotRead', { name: baseName(path), error: reason }), 'warning');
      }
    }
  };

  const send: SendHandler = (content, items) =>
    (onSend ?? ((c, a) => sendFromInput(session, variant, c, a)))(content, items);

  const submit = (content: string, items: InputAttachment[]) => {
    updateDraft(session.id, { text: '', attachments: [] });
    setText('');
    session.setDraftInput('');
    send(content, items)
      .catch((error) => log.error('发送消息失败:', error))
      .finally(() => onAfterSend?.());
  };

  const trimmed = text.trim();
  const hasContent = trimmed.length > 0 || attachments.length > 0;
  const offered = continueOffered(session);
  const button = mainButton({
    generating,
    stopping: session.isStopping,
    hasContent,
    continueOffered: offered,
  });

  const sendNow = () => {
    if (!hasContent) return;
    submit(trimmed, attachments);
  };
  const runContinue = () => submit(i18n.t('chat.continue'), []);
  const mainAction = { stop: () => void session.stop(), continue: runContinue, send: sendNow };

  const onKeyDown = (e: React.KeyboardEvent<HTMLTextAreaElement>) => {
    if (composing.current || e.nativeEvent.isComposing || e.keyCode === 229) return;
    if (e.key !== 'Enter') return;
    if (e.ctrlKey) {
      e.preventDefault();
      const el = e.currentTarget;
      const start = el.selectionStart;
      const end = el.selectionEnd;
      const next = `${text.slice(0, start)}\n${text.slice(end)}`;
      writeText(next);
      requestAnimationFrame(() => {
        el.selectionStart = el.selectionEnd = start + 1;
      });
      return;
    }
    if (e.shiftKey) return;
    e.preventDefault();
    if (hasContent) sendNow();
    else if (offered) runContinue();
  };

  const onPaste = (e: React.ClipboardEvent) => {
    const files: File[] = [];
    for (const item of Array.from(e.clipboardData.items)) {
      if (item.kind !== 'file') continue;
      const file = item.getAsFile();
      if (file) files.push(file);
    }
    if (files.length === 0) return;
    e.preventDefault();
    addFiles(files, 'paste');
  };

  const dragHandlers = {
    onDragEnter: (e: React.DragEvent) => {
      if (!carriesFiles(e.dataTransfer.types)) return;
      e.preventDefault();
      dragDepth.current += 1;
      setDragging(true);
    },
    onDragOver: (e: React.DragEvent) => {
      if (!carriesFiles(e.dataTransfer.types)) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    },
    onDragLeave: () => {
      dragDepth.current = Math.max(0, dragDepth.current - 1);
      if (dragDepth.current === 0) setDragging(false);
    },
    onDrop: (e: React.DragEvent) => {
      dragDepth.current = 0;
      setDragging(false);
      const files = Array.from(e.dataTransfer.files);
      if (files.length > 0) {
        e.preventDefault();
        addFiles(files, 'drag');
        return;
      }
      if (!isDesktop || !Array.from(e.dataTransfer.types).includes('text/uri-list')) return;
      const list = e.dataTransfer.getData('text/uri-list');
      const wanted = pathsOfUriList(list);
      // A dragged link names no local file: the text box takes it as text.
      if (list && wanted.length === 0) return;
      e.preventDefault();
      const sessionId = session.id;
      void claimDroppedPaths(wanted).then((paths) => addDroppedPaths(sessionId, paths));
    },
  };

  const removeAttachment = (index: number) => {
    const item = attachments[index];
    if (item) releaseItem(item);
    setAttachments(attachments.filter((_, i) => i !== index));
  };

  const showHint =
    !generating &&
    !hasContent &&
    session.messageQueue.length === 0 &&
    session.contextRequest === null;

  return (
    <Area $card={variant === 'card'} data-testid="chat-input" data-variant={variant}>
      {!atBottom && onScrollToBottom && (
        <ToBottom
          type="button"
          title={t('chat.scrollToBottom')}
          aria-label={t('chat.scrollToBottom')}
          onClick={onScrollToBottom}
        >
          <ArrowDown size={16} />
        </ToBottom>
      )}
      <QueuePanel session={session} variant={variant} send={send} />
      <Box $dragging={dragging} {...dragHandlers}>
        {dragging && (
          <DropOverlay data-testid="drop-overlay">
            <span>📁</span>
            <span>{t('chat.dragDropHint')}</span>
          </DropOverlay>
        )}
        {draft.error && <ErrorLine role="alert">{draft.error}</ErrorLine>}
        <AttachmentChips
          items={attachments}
          onRemove={removeAttachment}
          testId="input-attachments"
        />
        <textarea
          ref={box}
          rows={1}
          value={text}
          placeholder={t('chat.inputPlaceholder')}
          aria-label={t('chat.inputPlaceholder')}
          data-testid="chat-input-box"
          onChange={(e) => writeText(e.target.value)}
          onCompositionStart={() => {
            composing.current = true;
          }}
          onCompositionEnd={(e) => {
            composing.current = false;
            writeText(e.currentTarget.value);
          }}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        />
        <textarea
          ref={measure}
          className="measure"
          rows={1}
          tabIndex={-1}
          aria-hidden="true"
          readOnly
        />
        {showHint && (
          <Hint>
            <kbd>Enter</kbd> {t('chat.send')}
            {' · '}
            <kbd>Shift</kbd>+<kbd>Enter</kbd> {t('chat.newline')}
          </Hint>
        )}
        {session.isStopping && <Stopping role="status">{t('chat.stopping')}</Stopping>}
        <Toolbar>
          <Plain
            type="button"
            title={t('chat.attachment')}
            aria-label={t('chat.attachment')}
            onClick={() => picker.current?.click()}
          >
            <Paperclip size={17} />
          </Plain>
          <input
            ref={picker}
            type="file"
            hidden
            data-testid="input-file-picker"
            onChange={(e) => {
              const files = Array.from(e.target.files ?? []);
              e.target.value = '';
              addFiles(files, 'file');
            }}
          />
          <span className="spacer" />
          <SwitchesRow
            session={session}
            tierModel={tierModel}
            onQuickReply={(reply) => submit(reply, [])}
          />
          <Round
            type="button"
            $kind={button.kind}
            title={t(`chat.${button.kind}`)}
            aria-label={t(`chat.${button.kind}`)}
            data-testid="main-button"
            data-kind={button.kind}
            disabled={button.disabled}
            onClick={mainAction[button.kind]}
          >
            {mainIcon[button.kind]}
          </Round>
        </Toolbar>
      </Box>
      <Note>{t('chat.aiDisclaimer')}</Note>
    </Area>
  );
});
