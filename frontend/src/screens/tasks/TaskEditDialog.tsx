// The edit form of a task: title, description, type, schedule time and platform, and for a
// recurring task the repeat it will keep. The other fields go back as loaded; the dialog closes
// only when the gateway accepted the change.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isSuccess, tasksApi } from '../../gateway';
import { createLogger } from '../../logging';
import {
  INTERVAL_UNITS,
  PLATFORMS,
  formOf,
  isOneTime,
  shownLocalTime,
  updateBody,
  type Task,
  type TaskForm,
} from './tasks';
import * as S from './styles';

const log = createLogger('TaskPage');

export function TaskEditDialog({
  task,
  onClose,
  onSaved,
}: {
  task: Task;
  onClose: () => void;
  onSaved: () => void;
}) {
  const { t } = useTranslation();
  const [form, setForm] = useState<TaskForm>(() => formOf(task));
  const [saving, setSaving] = useState(false);
  const set = (patch: Partial<TaskForm>) => setForm((old) => ({ ...old, ...patch }));
  const oneTime = isOneTime(form.taskType);

  const save = async () => {
    if (saving || !form.title.trim()) return;
    setSaving(true);
    try {
      const answer = await tasksApi.update(task.id, updateBody(task, form));
      if (!isSuccess(answer)) throw new Error((answer as { error?: string })?.error ?? 'refused');
      onSaved();
    } catch (error) {
      log.error('Failed to save task:', error);
    } finally {
      setSaving(false);
    }
  };

  return (
    <S.Backdrop
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && !saving) onClose();
      }}
    >
      <S.Dialog
        role="dialog"
        aria-modal="true"
        aria-label={t('task.editTask')}
        data-testid="task-edit"
        onKeyDown={(event) => {
          if (event.key === 'Escape' && !saving) onClose();
        }}
      >
        <h2>{t('task.editTask')}</h2>
        <S.Field>
          {t('task.taskName')}
          <input
            type="text"
            name="title"
            autoFocus
            value={form.title}
            placeholder={t('task.taskNamePlaceholder')}
            onChange={(e) => set({ title: e.target.value })}
          />
        </S.Field>
        <S.Field>
          {t('task.description')}
          <textarea
            name="description"
            rows={3}
            value={form.description}
            placeholder={t('task.descriptionPlaceholder')}
            onChange={(e) => set({ description: e.target.value })}
          />
        </S.Field>
        <S.Field as="div">
          {t('task.taskType')}
          <S.Radios>
            {(['one_time', 'recurring'] as const).map((type) => (
              <label key={type}>
                <input
                  type="radio"
                  name="taskType"
                  value={type}
                  checked={oneTime === (type === 'one_time')}
                  onChange={() => set({ taskType: type })}
                />
                {type === 'one_time' ? t('task.oneTime') : t('task.recurring')}
              </label>
            ))}
          </S.Radios>
        </S.Field>
        {oneTime ? null : <RepeatSummary form={form} />}
        <S.Field>
          {t('task.scheduleTime')}
          <input
            type="datetime-local"
            name="scheduledAt"
            value={form.scheduledAt}
            onChange={(e) => set({ scheduledAt: e.target.value })}
          />
        </S.Field>
        <S.Field>
          {t('task.platformLabel')}
          <select
            name="platformApply"
            value={form.platformApply}
            onChange={(e) => set({ platformApply: e.target.value })}
          >
            <option value="">{t('task.allPlatforms')}</option>
            {PLATFORMS.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </S.Field>
        <S.Actions>
          <S.Button type="button" onClick={onClose} disabled={saving}>
            {t('common.cancel')}
          </S.Button>
          <S.Button
            type="button"
            data-action="save"
            $kind="primary"
            disabled={saving || !form.title.trim()}
            onClick={() => void save()}
          >
            {saving ? t('task.saving') : t('common.save')}
          </S.Button>
        </S.Actions>
      </S.Dialog>
    </S.Backdrop>
  );
}

/** What a recurring task repeats by, as Save will send it back. */
function RepeatSummary({ form }: { form: TaskForm }) {
  const { t } = useTranslation();
  const unit = (INTERVAL_UNITS as readonly string[]).includes(form.intervalUnit)
    ? t(`task.units.${form.intervalUnit}`)
    : form.intervalUnit;
  const start = shownLocalTime(form.startTime);
  const end = shownLocalTime(form.endTime);
  const window =
    start && end
      ? t('task.window', { start, end })
      : start
        ? t('task.from', { start })
        : end
          ? t('task.until', { end })
          : null;
  return (
    <S.Field as="div">
      {t('task.repeat')}
      <S.Repeat data-testid="task-repeat">
        <span>{t('task.every', { value: form.intervalValue, unit })}</span>
        {window ? <span>{window}</span> : null}
        {form.recurrenceRule ? <span>{t('task.rule', { rule: form.recurrenceRule })}</span> : null}
      </S.Repeat>
    </S.Field>
  );
}
