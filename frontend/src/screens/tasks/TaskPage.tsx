// The tasks screen: the gateway's scheduled tasks under five filters, each card with its state,
// schedule and requirement, and edit, complete and delete. Tasks are made by the agents in chat;
// the empty state says so. The list reloads whenever the gateway reports a change of tasks.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { useTheme } from 'styled-components';
import { ArrowLeft, ClipboardList, Clock } from 'lucide-react';
import {
  isSuccess,
  requirementData,
  requirementsApi,
  tasksApi,
  useDataChanged,
} from '../../gateway';
import { createLogger } from '../../logging';
import { TaskEditDialog } from './TaskEditDialog';
import {
  FILTERS,
  canFinish,
  isOneTime,
  matchesFilter,
  requirementIds,
  type FilterKey,
  type Task,
} from './tasks';
import * as S from './styles';

const log = createLogger('TaskPage');

type Pending = { kind: 'complete' | 'delete'; task: Task };

export function TaskPage() {
  const { t, i18n } = useTranslation();
  const theme = useTheme();
  const navigate = useNavigate();
  const [tasks, setTasks] = useState<Task[]>([]);
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [filter, setFilter] = useState<FilterKey>('all');
  const [editing, setEditing] = useState<Task | null>(null);
  const [pending, setPending] = useState<Pending | null>(null);
  const [busy, setBusy] = useState(false);
  // Titles found stay known while the screen lives, so a reload never blanks a link.
  const titles = useRef(new Map<string, string>());
  const [, setTitlesVersion] = useState(0);

  const loadTitles = useCallback(async (list: Task[]) => {
    await Promise.all(
      requirementIds(list).map(async (id) => {
        try {
          const answer = await requirementsApi.get(id);
          if (!isSuccess(answer)) return;
          const title = requirementData<{ title?: unknown }>(answer)?.title;
          if (typeof title === 'string' && title) titles.current.set(id, title);
        } catch {
          // A requirement that cannot be read keeps the generic link text.
        }
      }),
    );
    setTitlesVersion((v) => v + 1);
  }, []);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const answer = await tasksApi.list();
      if (isSuccess(answer) && Array.isArray(answer?.data)) {
        const list = answer.data as Task[];
        setTasks(list);
        void loadTitles(list);
      }
    } catch (error) {
      log.error('Failed to load tasks:', error);
    } finally {
      setLoading(false);
      setLoaded(true);
    }
  }, [loadTitles]);

  useEffect(() => {
    void load();
  }, [load]);
  useDataChanged('task', () => void load());

  const runPending = async () => {
    if (!pending || busy) return;
    setBusy(true);
    const { kind, task } = pending;
    try {
      const answer =
        kind === 'complete' ? await tasksApi.complete(task.id) : await tasksApi.delete(task.id);
      if (!isSuccess(answer)) throw new Error((answer as { error?: string })?.error ?? 'refused');
      setPending(null);
      void load();
    } catch (error) {
      log.error(kind === 'complete' ? 'Failed to complete task:' : 'Failed to delete task:', error);
    } finally {
      setBusy(false);
    }
  };

  const statusColour = (status: string | undefined) => {
    if (status === 'pending' || status === 'running') return theme.success;
    if (status === 'completed') return theme.primary;
    if (status === 'expired' || status === 'failed') return theme.error;
    return theme.textSecondary;
  };
  const statusLabel = (status: string | undefined) =>
    t(`task.status.${status}`, { defaultValue: status ?? '' });
  const localTime = (iso: string) => {
    const date = new Date(iso);
    return Number.isNaN(date.getTime()) ? iso : date.toLocaleString(i18n.language);
  };

  const shown = tasks.filter((task) => matchesFilter(task, filter));

  return (
    <S.Page data-screen="task">
      <S.Header>
        <S.IconButton type="button" aria-label={t('common.back')} onClick={() => navigate(-1)}>
          <ArrowLeft size={18} />
        </S.IconButton>
        <h1>{t('task.title')}</h1>
      </S.Header>
      <S.Filters role="tablist">
        {FILTERS.map((key) => (
          <S.FilterButton
            key={key}
            type="button"
            role="tab"
            aria-selected={filter === key}
            data-filter={key}
            $active={filter === key}
            onClick={() => setFilter(key)}
          >
            {key === 'all' ? t('common.all') : t(`task.status.${key}`)}
            {key !== 'all' && (
              <span className="count">
                {tasks.filter((task) => matchesFilter(task, key)).length}
              </span>
            )}
          </S.FilterButton>
        ))}
      </S.Filters>
      <S.List>
        {loading && !loaded ? (
          <S.Centre role="status">{t('task.loading')}</S.Centre>
        ) : shown.length === 0 ? (
          <S.Centre data-testid="task-empty">
            <ClipboardList size={44} strokeWidth={1.4} />
            <h2>{t('task.empty.title')}</h2>
            <div>{t('task.empty.description')}</div>
          </S.Centre>
        ) : (
          shown.map((task) => (
            <S.Card key={task.id} data-task={task.id}>
              <S.CardTop>
                <h3>{task.title}</h3>
                <S.Status className="task-status" $colour={statusColour(task.status)}>
                  {statusLabel(task.status)}
                </S.Status>
              </S.CardTop>
              {task.description ? <S.Description>{task.description}</S.Description> : null}
              <S.Meta>
                <span>{isOneTime(task.taskType) ? t('task.oneTime') : t('task.recurring')}</span>
                {task.platformApply ? (
                  <span>
                    {t('task.platform')}: {task.platformApply}
                  </span>
                ) : null}
                {task.scheduledAt ? (
                  <span className="when">
                    <Clock size={12} />
                    {localTime(task.scheduledAt)}
                  </span>
                ) : null}
                {task.requirementId ? (
                  <S.Link
                    type="button"
                    className="task-requirement"
                    title={t('chat.requirementBoard.viewRequirement')}
                    onClick={() =>
                      navigate(`/chat?requirement=${encodeURIComponent(task.requirementId!)}`)
                    }
                  >
                    📋{' '}
                    {titles.current.get(task.requirementId) ??
                      t('chat.requirementBoard.requirement')}
                  </S.Link>
                ) : null}
              </S.Meta>
              <S.Actions>
                {canFinish(task) && (
                  <>
                    <S.Button
                      type="button"
                      data-action="complete"
                      onClick={() => setPending({ kind: 'complete', task })}
                    >
                      {t('task.actions.complete')}
                    </S.Button>
                    <S.Button type="button" data-action="edit" onClick={() => setEditing(task)}>
                      {t('task.actions.edit')}
                    </S.Button>
                  </>
                )}
                <S.Button
                  type="button"
                  data-action="delete"
                  $kind="danger"
                  onClick={() => setPending({ kind: 'delete', task })}
                >
                  {t('task.actions.delete')}
                </S.Button>
              </S.Actions>
            </S.Card>
          ))
        )}
      </S.List>
      {editing && (
        <TaskEditDialog
          task={editing}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            void load();
          }}
        />
      )}
      {pending && (
        <S.Backdrop
          onMouseDown={(event) => {
            if (event.target === event.currentTarget && !busy) setPending(null);
          }}
        >
          <S.Dialog role="alertdialog" aria-modal="true" data-testid="task-confirm" $width={400}>
            <h2>
              {pending.kind === 'complete' ? t('task.confirmComplete') : t('task.confirmDelete')}
            </h2>
            <p>
              {pending.kind === 'complete'
                ? t('task.completeMessage', { name: pending.task.title })
                : t('task.deleteMessage', { name: pending.task.title })}
            </p>
            <S.Actions>
              <S.Button type="button" onClick={() => setPending(null)}>
                {t('common.cancel')}
              </S.Button>
              <S.Button
                type="button"
                data-action="confirm"
                $kind={pending.kind === 'delete' ? 'danger' : 'primary'}
                disabled={busy}
                onClick={() => void runPending()}
              >
                {pending.kind === 'complete'
                  ? t('task.actions.complete')
                  : t('task.actions.delete')}
              </S.Button>
            </S.Actions>
          </S.Dialog>
        </S.Backdrop>
      )}
    </S.Page>
  );
}

export default TaskPage;
