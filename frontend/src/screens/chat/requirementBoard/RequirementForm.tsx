// The form of a requirement or defect, over the board: title, description, status, priority and
// up to nine attachments, uploaded one after the other as they are added. Saving waits for the
// uploads and refuses while one failed.
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Upload, X } from 'lucide-react';
import { requirementsApi } from '../../../gateway';
import { showToast } from '../../../ui/toast';
import { Chip } from './Attachments';
import { openStored, type OpenAttachment } from './open';
import {
  MAX_FILES,
  MAX_FILE_MB,
  MAX_TITLE,
  PRIORITIES,
  STATUSES,
  errorText,
  isImage,
  localUid,
  pickBoardFiles,
  savedEntry,
  storedAttachments,
  type Kind,
  type PendingAttachment,
  type Requirement,
} from './board';
import * as S from './styles';

export interface FormTarget {
  mode: 'create' | 'edit';
  kind: Kind;
  item?: Requirement;
}

function refused(answer: unknown): Error | null {
  const a = answer as { success?: unknown; error?: unknown } | undefined;
  if (a?.success === true) return null;
  return new Error(typeof a?.error === 'string' ? a.error : '');
}

export function RequirementForm({
  target,
  agentId,
  onClose,
  onSaved,
  onOpen,
}: {
  target: FormTarget;
  agentId: string;
  onClose: () => void;
  onSaved: () => void;
  onOpen: OpenAttachment;
}) {
  const { t } = useTranslation();
  const k = (key: string, options?: Record<string, unknown>) =>
    t(`chat.requirementBoard.${key}`, options ?? {});
  const item = target.item;
  const [title, setTitle] = useState(item?.title ?? '');
  const [description, setDescription] = useState(item?.description ?? '');
  const [status, setStatus] = useState(item?.status || 'pending');
  const [priority, setPriority] = useState(item?.priority || 'medium');
  const [entries, setEntries] = useState<PendingAttachment[]>(() =>
    (item?.attachments ?? []).map(savedEntry),
  );
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const picker = useRef<HTMLInputElement>(null);
  const uploads = useRef<Promise<void>>(Promise.resolve());
  const entriesRef = useRef(entries);
  entriesRef.current = entries;

  // Local previews of images being uploaded are released with the form.
  useEffect(
    () => () => {
      for (const e of entriesRef.current) if (e.previewUrl) URL.revokeObjectURL(e.previewUrl);
    },
    [],
  );

  const change = (uid: string, fields: Partial<PendingAttachment>) =>
    setEntries((list) => list.map((e) => (e.uid === uid ? { ...e, ...fields } : e)));

  const upload = async (uid: string, file: File) => {
    try {
      const answer = await requirementsApi.uploadAttachment(file, file.name);
      const data = answer?.data;
      if (!data?.id || !data?.url) throw new Error(k('attachments.uploadFailed'));
      change(uid, {
        id: data.id,
        url: data.url,
        name: data.name || file.name,
        size: data.size ?? file.size,
        mime: data.mime || file.type || 'application/octet-stream',
        status: 'done',
      });
    } catch (e) {
      change(uid, { status: 'error', error: errorText(e) || k('attachments.uploadFailed') });
    }
  };

  const addFiles = (files: File[]) => {
    if (files.length === 0) return;
    const { taken, limitHit, tooLarge } = pickBoardFiles(entriesRef.current.length, files);
    const messages: string[] = [];
    if (limitHit) messages.push(k('attachments.limit', { max: MAX_FILES }));
    for (const name of tooLarge)
      messages.push(k('attachments.tooLarge', { name, size: MAX_FILE_MB }));
    setError(messages.join(' '));
    if (taken.length === 0) return;
    const added = taken.map((file) => {
      const mime = file.type || 'application/octet-stream';
      const entry: PendingAttachment = {
        uid: localUid(),
        name: file.name,
        size: file.size,
        mime,
        status: 'uploading',
      };
      if (isImage({ name: file.name, mime })) entry.previewUrl = URL.createObjectURL(file);
      return [entry, file] as const;
    });
    setEntries((list) => [...list, ...added.map(([entry]) => entry)]);
    // One upload after the other, in the order the files were offered.
    for (const [entry, file] of added) {
      uploads.current = uploads.current.then(() => upload(entry.uid, file));
    }
  };

  const removeEntry = (entry: PendingAttachment) => {
    if (entry.previewUrl) URL.revokeObjectURL(entry.previewUrl);
    setEntries((list) => list.filter((e) => e.uid !== entry.uid));
  };

  const openEntry = (entry: PendingAttachment) => {
    if (entry.status === 'done' && entry.url) {
      openStored(
        { id: entry.id ?? '', name: entry.name, mime: entry.mime, url: entry.url },
        onOpen,
      );
    } else if (entry.previewUrl) {
      onOpen({ name: entry.name, mime: entry.mime, src: entry.previewUrl });
    }
  };

  const submit = async () => {
    if (savingRef.current) return;
    const trimmed = title.trim();
    if (!trimmed) return setError(k('form.titleRequired'));
    if (entries.some((e) => e.status === 'uploading')) return setError(k('attachments.uploading'));
    if (entries.some((e) => e.status === 'error')) return setError(k('attachments.hasFailed'));
    setError('');
    savingRef.current = true;
    setSaving(true);
    const attachments = storedAttachments(entries);
    try {
      let answer;
      if (target.mode === 'create') {
        const body: Record<string, unknown> = {
          agentId,
          type: target.kind,
          title: trimmed,
          status,
          priority,
          attachments,
        };
        if (description) body.description = description;
        answer = await requirementsApi.create(body);
      } else {
        answer = await requirementsApi.update(item!.id, {
          title: trimmed,
          description,
          status,
          priority,
          attachments,
        });
      }
      const failure = refused(answer);
      if (failure) throw failure;
      const done =
        target.mode === 'create'
          ? target.kind === 'defect'
            ? 'defectCreated'
            : 'requirementCreated'
          : target.kind === 'defect'
            ? 'defectUpdated'
            : 'requirementUpdated';
      showToast(k(done), 'success');
      onSaved();
    } catch (e) {
      showToast(errorText(e) || k('saveFailed'), 'error');
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const failed = entries.filter((e) => e.status === 'error').length;
  const heading =
    target.mode === 'create'
      ? target.kind === 'defect'
        ? k('newDefect')
        : k('newRequirement')
      : target.kind === 'defect'
        ? k('editDefect')
        : k('editRequirement');

  return (
    <S.FormBackdrop
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <S.Form
        role="dialog"
        aria-modal="true"
        aria-label={heading}
        data-testid="requirement-form"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            onClose();
          }
        }}
      >
        <S.FormHead>
          <h3>{heading}</h3>
          <S.Icon type="button" aria-label={k('form.cancel')} onClick={onClose}>
            <X size={16} />
          </S.Icon>
        </S.FormHead>
        <S.Field>
          {target.kind === 'defect' ? k('form.defectTitle') : k('form.requirementTitle')}
          <input
            name="title"
            autoFocus
            maxLength={MAX_TITLE}
            value={title}
            placeholder={k('form.titlePlaceholder')}
            onChange={(e) => setTitle(e.target.value)}
          />
        </S.Field>
        <S.Field>
          {k('form.description')}
          <textarea
            name="description"
            rows={4}
            value={description}
            placeholder={k('form.descriptionPlaceholder')}
            onChange={(e) => setDescription(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
                e.preventDefault();
                void submit();
              }
            }}
          />
        </S.Field>
        <S.Pair>
          <S.Field>
            {k('form.status')}
            <select name="status" value={status} onChange={(e) => setStatus(e.target.value)}>
              {STATUSES.map((v) => (
                <option key={v} value={v}>
                  {k(`status.${v}`)}
                </option>
              ))}
            </select>
          </S.Field>
          <S.Field>
            {k('form.priority')}
            <select name="priority" value={priority} onChange={(e) => setPriority(e.target.value)}>
              {PRIORITIES.map((v) => (
                <option key={v} value={v}>
                  {k(`priority.${v}`)}
                </option>
              ))}
            </select>
          </S.Field>
        </S.Pair>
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
            addFiles(Array.from(e.dataTransfer.files));
          }}
        >
          <Upload size={18} />
          <span>{k('attachments.add')}</span>
          <span className="hint">
            {k('attachments.hint', { max: MAX_FILES, size: MAX_FILE_MB })}
          </span>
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
            addFiles(files);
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
                  <S.Thumb type="button" onClick={() => openEntry(entry)}>
                    <img src={entry.previewUrl} alt={entry.name} />
                  </S.Thumb>
                ) : (
                  <Chip name={entry.name} size={entry.size} onClick={() => openEntry(entry)} />
                )}
                {entry.status === 'uploading' && <S.Spinner className="uploading" aria-hidden />}
                <button
                  type="button"
                  className="remove"
                  aria-label={k('attachments.remove')}
                  title={k('attachments.remove')}
                  onClick={() => removeEntry(entry)}
                >
                  <X size={10} />
                </button>
              </S.Entry>
            ))}
          </S.AttachmentRow>
        )}
        {failed > 0 && <S.ErrorLine>{k('attachments.failed', { count: failed })}</S.ErrorLine>}
        {error && (
          <S.ErrorLine role="alert" data-testid="form-error">
            {error}
          </S.ErrorLine>
        )}
        <S.FormActions>
          <S.Button type="button" onClick={onClose}>
            {k('form.cancel')}
          </S.Button>
          <S.Button
            type="button"
            data-action="save"
            $kind="primary"
            disabled={saving}
            onClick={() => void submit()}
          >
            {saving && <S.Spinner aria-hidden />}
            {saving ? k('form.saving') : k('form.save')}
          </S.Button>
        </S.FormActions>
      </S.Form>
    </S.FormBackdrop>
  );
}
