// The messages waiting for the running turn: numbered items with their attachments, editing one
// at a time, delete, insert into the turn (or send next), and the auto-execute switch. A click on
// an image shows it over the window; any other file opens in the attachment viewer.
import { Check, Pencil, Scissors, Trash2, Zap } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import type { Session } from '../model/Session';
import type { InputAttachment, QueueItem } from '../model/types';
import { AttachmentChips } from './AttachmentChips';
import { useAttachmentViewer } from '../attachments/AttachmentViewer';
import type { AttachmentSource } from '../attachments/source';
import {
  attachmentMime,
  attachmentName,
  imageSource,
  isImageItem,
  releaseItem,
} from './attachments';
import {
  endQueueEdit,
  prioritiseQueueItem,
  setAutoExecute,
  type InputVariant,
  type SendHandler,
} from './actions';
import { takeFiles } from './takeFiles';

const Panel = styled.div`
  margin-bottom: 8px;
  border: 1px solid ${({ theme }) => theme.border};
  border-radius: 12px;
  background: ${({ theme }) => theme.surface};
  max-height: 260px;
  overflow-y: auto;
`;

const Header = styled.div`
  display: flex;
  align-items: center;
  justify-content: space-between;
  padding: 8px 12px;
  font-size: 13px;
  font-weight: 600;
  color: ${({ theme }) => theme.text};
  border-bottom: 1px solid ${({ theme }) => theme.borderLight};
  label {
    display: flex;
    align-items: center;
    gap: 6px;
    font-weight: 400;
    color: ${({ theme }) => theme.textSecondary};
    cursor: pointer;
  }
`;

const Row = styled.div`
  display: flex;
  gap: 8px;
  padding: 8px 12px;
  font-size: 13px;
  color: ${({ theme }) => theme.text};
  & + & {
    border-top: 1px solid ${({ theme }) => theme.borderLight};
  }
`;

const Number = styled.span`
  flex: none;
  width: 20px;
  height: 20px;
  border-radius: 50%;
  font-size: 11px;
  display: flex;
  align-items: center;
  justify-content: center;
  background: ${({ theme }) => theme.surfaceSoft};
  color: ${({ theme }) => theme.textSecondary};
`;

const Body = styled.div`
  flex: 1;
  min-width: 0;
  display: flex;
  flex-direction: column;
  gap: 6px;
  p {
    margin: 0;
    white-space: pre-wrap;
    word-break: break-word;
  }
  textarea {
    width: 100%;
    box-sizing: border-box;
    resize: vertical;
    font: inherit;
    padding: 6px 8px;
    border-radius: 8px;
    border: 1px solid ${({ theme }) => theme.border};
    background: ${({ theme }) => theme.background};
    color: ${({ theme }) => theme.text};
  }
`;

const Buttons = styled.div`
  flex: none;
  display: flex;
  align-items: flex-start;
  gap: 2px;
`;

const IconButton = styled.button<{ $on?: boolean }>`
  width: 26px;
  height: 26px;
  border: none;
  border-radius: 6px;
  display: flex;
  align-items: center;
  justify-content: center;
  cursor: pointer;
  background: ${({ $on, theme }) => ($on ? theme.primary : 'transparent')};
  color: ${({ $on, theme }) => ($on ? '#fff' : theme.textSecondary)};
  &:hover {
    background: ${({ $on, theme }) => ($on ? theme.primary : theme.surfaceHover)};
  }
`;

const TextButton = styled.button`
  border: 1px solid ${({ theme }) => theme.border};
  border-radius: 6px;
  padding: 3px 10px;
  font-size: 12px;
  cursor: pointer;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;

const EditActions = styled.div`
  display: flex;
  gap: 6px;
`;

const Overlay = styled.div`
  position: fixed;
  inset: 0;
  z-index: 2000;
  background: rgba(0, 0, 0, 0.8);
  display: flex;
  align-items: center;
  justify-content: center;
  img {
    max-width: 92vw;
    max-height: 92vh;
    object-fit: contain;
  }
`;

/**
 * Where the attachment viewer reads a queued file: its data URL, else an object URL of the file
 * (answered as `owned`, for the caller to revoke). The viewer shows every kind inert (an HTML
 * file as its text), where a window of its own would run it as a page of the app.
 */
function viewerSource(item: InputAttachment): { source: AttachmentSource; owned?: string } | null {
  const name = attachmentName(item);
  const mime = attachmentMime(item);
  if (typeof item.dataUrl === 'string' && item.dataUrl)
    return { source: { name, mime, src: item.dataUrl } };
  if (!item.file) return null;
  const owned = URL.createObjectURL(item.file);
  return { source: { name, mime, src: owned }, owned };
}

function ImagePreview({ src, onClose }: { src: string; onClose: () => void }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <Overlay data-testid="queue-image-preview" onClick={onClose}>
      <img src={src} alt="" />
    </Overlay>
  );
}

interface EditorProps {
  session: Session;
  item: QueueItem;
  variant: InputVariant;
  send: SendHandler;
}

function Editor({ session, item, variant, send }: EditorProps) {
  const { t } = useTranslation();
  const picker = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLTextAreaElement>(null);
  useEffect(() => box.current?.focus(), []);
  const attachments = session.editingQueueAttachments;
  const cancel = () => {
    attachments.filter((a) => !item.attachments.includes(a)).forEach(releaseItem);
    endQueueEdit(session, variant, item, false, send);
  };
  return (
    <>
      <textarea
        ref={box}
        rows={3}
        data-testid="queue-edit-text"
        defaultValue={session.editingQueueContentS}
        onChange={(e) => session.setEditingQueueContentSilent(e.target.value)}
      />
      <AttachmentChips
        items={attachments}
        onRemove={(index) =>
          session.setEditingQueueAttachments(attachments.filter((_, i) => i !== index))
        }
      />
      <input
        ref={picker}
        type="file"
        multiple
        hidden
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = '';
          if (files.length > 0)
            session.setEditingQueueAttachments(takeFiles(attachments, files, 'qfile'));
        }}
      />
      <EditActions>
        <TextButton type="button" onClick={() => picker.current?.click()}>
          {t('chat.addAttachment')}
        </TextButton>
        <TextButton
          type="button"
          data-testid="queue-edit-save"
          onClick={() => endQueueEdit(session, variant, item, true, send)}
        >
          {'✓ '}
          {t('chat.save')}
        </TextButton>
        <TextButton type="button" onClick={cancel}>
          {'✕ '}
          {t('chat.cancel')}
        </TextButton>
      </EditActions>
    </>
  );
}

export interface QueuePanelProps {
  session: Session;
  variant: InputVariant;
  send: SendHandler;
}

export function QueuePanel({ session, variant, send }: QueuePanelProps) {
  const { t } = useTranslation();
  const [preview, setPreview] = useState<string | null>(null);
  const viewer = useAttachmentViewer();
  const ownedUrl = useRef<string | null>(null);
  const releaseOwned = () => {
    if (ownedUrl.current) URL.revokeObjectURL(ownedUrl.current);
    ownedUrl.current = null;
  };
  useEffect(() => releaseOwned, []);
  const queue = session.messageQueue;
  if (queue.length === 0) return null;
  const generating = session.isLoading;
  const open = (item: InputAttachment) => {
    const src = isImageItem(item) ? imageSource(item) : undefined;
    if (src) return setPreview(src);
    const found = viewerSource(item);
    if (!found) return;
    releaseOwned();
    ownedUrl.current = found.owned ?? null;
    viewer.open(found.source);
  };
  return (
    <Panel data-testid="message-queue">
      <Header>
        <span>
          {'📋 '}
          {t('chat.messageQueue')} ({queue.length})
        </span>
        <label>
          <input
            type="checkbox"
            checked={session.messageQueueAutoExecute}
            onChange={(e) => setAutoExecute(session, variant, e.target.checked, send)}
          />
          {t('chat.messageQueueAutoExecute')}
        </label>
      </Header>
      {queue.map((item, index) => {
        const editing = session.editingQueueItemId === item.id;
        const prioritiseTip = item.priority
          ? t('chat.prioritized')
          : generating
            ? t('chat.prioritize')
            : t('chat.send');
        return (
          <Row key={item.id} data-testid="queue-item">
            <Number>{index + 1}</Number>
            <Body>
              {editing ? (
                <Editor session={session} item={item} variant={variant} send={send} />
              ) : (
                <>
                  {item.content && <p>{item.content}</p>}
                  <AttachmentChips items={item.attachments} onOpen={open} />
                </>
              )}
            </Body>
            {!editing && (
              <Buttons>
                <IconButton
                  type="button"
                  title={t('chat.edit')}
                  aria-label={t('chat.edit')}
                  onClick={() => session.setEditingQueueItem(item.id, item.content)}
                >
                  <Pencil size={14} />
                </IconButton>
                <IconButton
                  type="button"
                  title={t('chat.delete')}
                  aria-label={t('chat.delete')}
                  onClick={() => session.removeFromQueue(item.id)}
                >
                  <Trash2 size={14} />
                </IconButton>
                <IconButton
                  type="button"
                  $on={item.priority}
                  title={prioritiseTip}
                  aria-label={prioritiseTip}
                  onClick={() => void prioritiseQueueItem(session, variant, item, 'insert', send)}
                >
                  {item.priority ? <Check size={14} /> : <Zap size={14} />}
                </IconButton>
                {generating && (
                  <IconButton
                    type="button"
                    title={t('chat.interruptAndPrioritize')}
                    aria-label={t('chat.interruptAndPrioritize')}
                    onClick={() =>
                      void prioritiseQueueItem(session, variant, item, 'interrupt', send)
                    }
                  >
                    <Scissors size={14} />
                  </IconButton>
                )}
              </Buttons>
            )}
          </Row>
        );
      })}
      {preview && <ImagePreview src={preview} onClose={() => setPreview(null)} />}
      {viewer.viewer}
    </Panel>
  );
}
