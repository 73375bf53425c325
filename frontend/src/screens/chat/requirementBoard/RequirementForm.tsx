// The form of a requirement or defect, over the board: title, description, status, priority and
// up to nine attachments, uploaded one after the other as they are added. Saving waits for the
// uploads and refuses while one failed.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';
import { requirementsApi } from '../../../gateway';
import { showToast } from '../../../ui/toast';
import { FormAttachments } from './FormAttachments';
import type { OpenAttachment } from './open';
import {
  MAX_TITLE,
  PRIORITIES,
  STATUSES,
  errorText,
  storedAttachments,
  type Kind,
  type Requirement,
} from './board';
import { useFormAttachments } from './useFormAttachments';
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
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const { entries, addFiles, removeEntry, openEntry } = useFormAttachments(
    item,
    k,
    setError,
    onOpen,
  );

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
        <FormAttachments
          entries={entries}
          k={k}
          onAdd={addFiles}
          onOpen={openEntry}
          onRemove={removeEntry}
        />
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
