// The requirement form's attachment box: the count, the drop zone and file picker, the entries
// (image thumbnails or chips, a spinner while uploading, a remove button) and the failed count.
import { useRef, type DragEvent } from 'react';
import { Upload, X } from 'lucide-react';
import { Chip } from './Attachments';
import { MAX_FILES, MAX_FILE_MB, type PendingAttachment } from './board';
import * as S from './styles';

export function FormAttachments({
  entries,
  k,
  onAdd,
  onOpen,
  onRemove,
}: {
  entries: PendingAttachment[];
  k: (key: string, options?: Record<string, unknown>) => string;
  onAdd: (files: File[]) => void;
  onOpen: (entry: PendingAttachment) => void;
  onRemove: (entry: PendingAttachment) => void;
}) {
  const picker = useRef<HTMLInputElement>(null);
  const failed = entries.filter((e) => e.status === 'error').length;
  return (
    <>
      <S.BoxHead>
        <span>{k('form.attachments')}</span>
        <span className="count">
          {k('attachments.count', { count: entries.length, max: MAX_FILES })}
        </span>
      </S.BoxHead>
      <S.DropZone
        type="button"
        data-testid="attachment-drop"
        onClick={() => picker.current?.click()}
        onDragOver={(e: DragEvent) => {
          e.preventDefault();
          e.stopPropagation();
        }}
        onDrop={(e: DragEvent) => {
          e.preventDefault();
          e.stopPropagation();
          onAdd(Array.from(e.dataTransfer.files));
        }}
      >
        <Upload size={18} />
        <span>{k('attachments.add')}</span>
        <span className="hint">{k('attachments.hint', { max: MAX_FILES, size: MAX_FILE_MB })}</span>
      </S.DropZone>
      <input
        ref={picker}
        type="file"
        multiple
        hidden
        data-testid="attachment-input"
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = '';
          onAdd(files);
        }}
      />
      {entries.length > 0 && (
        <S.AttachmentRow>
          {entries.map((entry) => (
            <S.Entry
              key={entry.uid}
              data-entry={entry.name}
              data-status={entry.status}
              $error={entry.status === 'error'}
              title={entry.status === 'error' ? entry.error : undefined}
            >
              {entry.previewUrl ? (
                <S.Thumb type="button" onClick={() => onOpen(entry)}>
                  <img src={entry.previewUrl} alt={entry.name} />
                </S.Thumb>
              ) : (
                <Chip name={entry.name} size={entry.size} onClick={() => onOpen(entry)} />
              )}
              {entry.status === 'uploading' && <S.Spinner className="uploading" aria-hidden />}
              <button
                type="button"
                className="remove"
                aria-label={k('attachments.remove')}
                title={k('attachments.remove')}
                onClick={() => onRemove(entry)}
              >
                <X size={10} />
              </button>
            </S.Entry>
          ))}
        </S.AttachmentRow>
      )}
      {failed > 0 && <S.ErrorLine>{k('attachments.failed', { count: failed })}</S.ErrorLine>}
    </>
  );
}
