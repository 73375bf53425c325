// The requirement board: a drawer of the chat page with the current agent's requirements as a
// tree and its defects as a list, as the gateway keeps them. Items are created, edited (with
// attachments) and deleted here; branches collapse (the choice is stored at the gateway); a
// requirement shows its tasks on demand. A highlighted item is scrolled into the middle.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Bug, ChevronDown, ChevronRight, Pencil, Plus, Trash2, X } from 'lucide-react';
import { requirementData, requirementsApi, tasksApi } from '../../../gateway';
import { createLogger } from '../../../logging';
import { showToast } from '../../../ui/toast';
import { BoardAttachments } from './Attachments';
import type { OpenAttachment } from './open';
import {
  BADGE_COLOURS,
  descendantCount,
  errorText,
  flatten,
  treeOf,
  type Kind,
  type Requirement,
} from './board';
import { RequirementForm, type FormTarget } from './RequirementForm';
import * as S from './styles';

const log = createLogger('RequirementBoard');

export interface RequirementBoardProps {
  open: boolean;
  agentId: string | null;
  highlightId: string | null;
  onClose: () => void;
  onOpenAttachment: OpenAttachment;
}

function useK() {
  const { t, i18n } = useTranslation();
  const k = useCallback(
    (key: string, options?: Record<string, unknown>) =>
      t(`chat.requirementBoard.${key}`, options ?? {}),
    [t],
  );
  const localTime = (text: string | undefined) => {
    if (!text) return '';
    const date = new Date(text);
    return Number.isNaN(date.getTime()) ? text : date.toLocaleString(i18n.language);
  };
  return { k, localTime };
}

function Badge({ value, group }: { value: string | undefined; group: 'status' | 'priority' }) {
  const { t } = useTranslation();
  if (!value) return null;
  const colours = BADGE_COLOURS[value]?.[group];
  return (
    <S.Badge
      className={`badge-${group}`}
      style={colours ? { background: colours[0], color: colours[1] } : undefined}
    >
      {t(`chat.requirementBoard.${group}.${value}`, { defaultValue: value })}
    </S.Badge>
  );
}

function Toggle({
  open,
  show,
  hide,
  onClick,
  className,
}: {
  open: boolean;
  show: string;
  hide: string;
  onClick: () => void;
  className: string;
}) {
  return (
    <S.TextButton type="button" className={className} onClick={onClick}>
      {open ? `${hide} ▲` : `${show} ▼`}
    </S.TextButton>
  );
}

type TaskLine = { id: string; title: string; status: string };

/** The tasks of a requirement, read once on first opening. */
function NodeTasks({ id }: { id: string }) {
  const { k } = useK();
  const [tasks, setTasks] = useState<TaskLine[] | null>(null);
  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        const ids = requirementData<unknown>(await requirementsApi.getTasks(id));
        const wanted = new Set(Array.isArray(ids) ? ids.map(String) : []);
        let found: TaskLine[] = [];
        if (wanted.size > 0) {
          const all = requirementData<unknown>(await tasksApi.list());
          found = (Array.isArray(all) ? (all as TaskLine[]) : []).filter((task) =>
            wanted.has(String(task.id)),
          );
        }
        if (live) setTasks(found);
      } catch (error) {
        log.warn('加载需求任务失败:', error);
        if (live) setTasks([]);
      }
    })();
    return () => {
      live = false;
    };
  }, [id]);
  if (tasks === null) return <S.Muted>{k('loadingTasks')}</S.Muted>;
  if (tasks.length === 0) return <S.Muted>{k('noTasks')}</S.Muted>;
  return (
    <S.TaskList>
      {tasks.map((task) => (
        <li key={task.id}>
          {task.title}（{task.status}）
        </li>
      ))}
    </S.TaskList>
  );
}

interface ItemActions {
  onEdit: (item: Requirement) => void;
  onDelete: (item: Requirement) => void;
  onOpen: OpenAttachment;
  highlightId: string | null;
}

function EditDelete({ item, actions }: { item: Requirement; actions: ItemActions }) {
  const { k } = useK();
  return (
    <>
      <S.Icon type="button" title={k('edit')} className="edit" onClick={() => actions.onEdit(item)}>
        <Pencil size={13} />
      </S.Icon>
      <S.Icon
        type="button"
        title={k('delete')}
        className="delete"
        onClick={() => actions.onDelete(item)}
      >
        <Trash2 size={13} />
      </S.Icon>
    </>
  );
}

function RequirementNode({
  node,
  depth,
  collapsedOf,
  onToggle,
  actions,
}: {
  node: Requirement;
  depth: number;
  collapsedOf: (node: Requirement) => boolean;
  onToggle: (node: Requirement) => void;
  actions: ItemActions;
}) {
  const { k } = useK();
  const [showDesc, setShowDesc] = useState(false);
  const [showTasks, setShowTasks] = useState(false);
  const children = node.children ?? [];
  const collapsed = children.length > 0 && collapsedOf(node);
  return (
    <>
      <S.Item
        data-req={node.id}
        data-highlighted={actions.highlightId === node.id || undefined}
        $highlight={actions.highlightId === node.id}
        style={{ marginLeft: depth * 20 }}
      >
        <S.ItemHead>
          {children.length > 0 ? (
            <S.Icon
              type="button"
              className="collapse-toggle"
              aria-expanded={!collapsed}
              title={collapsed ? k('expand') : k('collapse')}
              onClick={() => onToggle(node)}
            >
              {collapsed ? <ChevronRight size={14} /> : <ChevronDown size={14} />}
            </S.Icon>
          ) : (
            <span className="spacer" />
          )}
          <span className="title">
            {node.title}
            {collapsed && <span className="hidden-count"> ({descendantCount(node)})</span>}
          </span>
          <Badge value={node.status} group="status" />
          <Badge value={node.priority} group="priority" />
          <EditDelete item={node} actions={actions} />
        </S.ItemHead>
        <S.Counts>
          <span>📋 {k('childrenCount', { count: node.childrenCount ?? 0 })}</span>
          <span>✅ {k('taskCount', { count: node.taskCount ?? 0 })}</span>
        </S.Counts>
        <BoardAttachments attachments={node.attachments} onOpen={actions.onOpen} />
        {node.description ? (
          <>
            <Toggle
              className="desc-toggle"
              open={showDesc}
              show={k('viewDesc')}
              hide={k('hideDesc')}
              onClick={() => setShowDesc((v) => !v)}
            />
            {showDesc && <S.Description>{node.description}</S.Description>}
          </>
        ) : null}
        {(node.taskCount ?? 0) > 0 && (
          <>
            <Toggle
              className="tasks-toggle"
              open={showTasks}
              show={k('viewTasks')}
              hide={k('hideTasks')}
              onClick={() => setShowTasks((v) => !v)}
            />
            {showTasks && <NodeTasks id={node.id} />}
          </>
        )}
      </S.Item>
      {!collapsed &&
        children.map((child) => (
          <RequirementNode
            key={child.id}
            node={child}
            depth={depth + 1}
            collapsedOf={collapsedOf}
            onToggle={onToggle}
            actions={actions}
          />
        ))}
    </>
  );
}

function DefectCard({ defect, actions }: { defect: Requirement; actions: ItemActions }) {
  const { k, localTime } = useK();
  const [open, setOpen] = useState(false);
  const count = defect.attachments?.length ?? 0;
  return (
    <S.Item
      data-req={defect.id}
      data-highlighted={actions.highlightId === defect.id || undefined}
      $highlight={actions.highlightId === defect.id}
    >
      <S.ItemHead>
        <Bug size={14} className="defect-icon" />
        <span className="title">{defect.title}</span>
        <Badge value={defect.status} group="status" />
        <Badge value={defect.priority} group="priority" />
        <EditDelete item={defect} actions={actions} />
      </S.ItemHead>
      {defect.createdAt && <S.Muted>🕒 {localTime(defect.createdAt)}</S.Muted>}
      {count > 0 && (
        <>
          <S.Muted>{k('attachments.total', { count })}</S.Muted>
          <BoardAttachments attachments={defect.attachments} onOpen={actions.onOpen} />
        </>
      )}
      <Toggle
        className="detail-toggle"
        open={open}
        show={k('viewDetail')}
        hide={k('hideDetail')}
        onClick={() => setOpen((v) => !v)}
      />
      {open && (
        <S.Description>
          {defect.description || k('noDescription')}
          {'\n'}
          {k('updatedAt', { time: localTime(defect.updatedAt) })}
        </S.Description>
      )}
    </S.Item>
  );
}

export function RequirementBoard({
  open,
  agentId,
  highlightId,
  onClose,
  onOpenAttachment,
}: RequirementBoardProps) {
  const { k } = useK();
  const [requirements, setRequirements] = useState<Requirement[]>([]);
  const [defects, setDefects] = useState<Requirement[]>([]);
  const [loading, setLoading] = useState(false);
  const [tab, setTab] = useState<Kind>('requirement');
  const [localCollapsed, setLocalCollapsed] = useState<ReadonlyMap<string, boolean>>(new Map());
  const [form, setForm] = useState<FormTarget | null>(null);
  const body = useRef<HTMLDivElement>(null);
  const loadNumber = useRef(0);

  const load = useCallback(async () => {
    if (!agentId) return;
    const number = ++loadNumber.current;
    setLoading(true);
    try {
      const [tree, defectTree] = await Promise.all([
        requirementsApi.tree(agentId, 'requirement'),
        requirementsApi.tree(agentId, 'defect'),
      ]);
      if (number !== loadNumber.current) return;
      setRequirements(treeOf(tree));
      setDefects(flatten(treeOf(defectTree)));
    } catch (error) {
      log.error('加载需求失败:', error);
      if (number !== loadNumber.current) return;
      setRequirements([]);
      setDefects([]);
    } finally {
      if (number === loadNumber.current) setLoading(false);
    }
  }, [agentId]);

  useEffect(() => {
    if (open) void load();
  }, [open, load]);

  useEffect(() => {
    if (!open) setForm(null);
  }, [open]);

  // The highlighted item goes to the middle once it is drawn (also after a tab switch).
  useEffect(() => {
    if (!open || !highlightId) return;
    const el = body.current?.querySelector<HTMLElement>(`[data-req="${CSS.escape(highlightId)}"]`);
    el?.scrollIntoView({ behavior: 'smooth', block: 'center' });
  }, [open, highlightId, tab, requirements, defects]);

  const collapsedOf = (node: Requirement) => localCollapsed.get(node.id) ?? node.collapsed ?? false;

  const toggle = async (node: Requirement) => {
    const before = collapsedOf(node);
    const set = (value: boolean) => setLocalCollapsed((old) => new Map(old).set(node.id, value));
    set(!before);
    try {
      const answer = await requirementsApi.update(node.id, { collapsed: !before });
      if ((answer as { success?: unknown } | undefined)?.success !== true)
        throw new Error('refused');
    } catch (error) {
      log.warn('保存折叠状态失败:', error);
      set(before);
    }
  };

  const remove = async (item: Requirement) => {
    const defect = (item.type ?? tab) === 'defect';
    const question = defect
      ? k('deleteDefectConfirm', { title: item.title })
      : k('deleteConfirm', { title: item.title });
    if (!window.confirm(question)) return;
    try {
      const answer = await requirementsApi.delete(item.id);
      const a = answer as { success?: unknown; error?: unknown } | undefined;
      if (a?.success !== true) throw new Error(typeof a?.error === 'string' ? a.error : '');
      void load();
    } catch (error) {
      showToast(errorText(error) || k('deleteFailed'), 'error');
    }
  };

  const actions: ItemActions = {
    onEdit: (item) =>
      setForm({ mode: 'edit', kind: item.type === 'defect' ? 'defect' : tab, item }),
    onDelete: (item) => void remove(item),
    onOpen: onOpenAttachment,
    highlightId,
  };

  if (!open) return null;
  const requirementCount = flatten(requirements).length;
  const list = tab === 'requirement' ? requirements : defects;
  return (
    <>
      <S.Backdrop data-testid="board-backdrop" onClick={onClose} />
      <S.Drawer role="dialog" aria-label={k('title')} data-testid="requirement-board">
        <S.DrawerHead>
          <h2>{k('title')}</h2>
          <S.Icon type="button" aria-label={k('close')} title={k('close')} onClick={onClose}>
            <X size={16} />
          </S.Icon>
        </S.DrawerHead>
        <S.Tabs role="tablist">
          {(['requirement', 'defect'] as const).map((kind) => (
            <S.Tab
              key={kind}
              type="button"
              role="tab"
              data-tab={kind}
              aria-selected={tab === kind}
              $active={tab === kind}
              onClick={() => setTab(kind)}
            >
              {kind === 'requirement' ? k('tabRequirement') : k('tabDefect')}
              <span className="count">
                {kind === 'requirement' ? requirementCount : defects.length}
              </span>
            </S.Tab>
          ))}
        </S.Tabs>
        <S.Toolbar>
          <span data-testid="board-total">
            {tab === 'requirement'
              ? k('requirementTotal', { count: requirementCount })
              : k('defectTotal', { count: defects.length })}
          </span>
          <S.Button
            type="button"
            $kind="primary"
            data-action="new"
            disabled={!agentId}
            onClick={() => setForm({ mode: 'create', kind: tab })}
          >
            <Plus size={14} />
            {tab === 'requirement' ? k('newRequirement') : k('newDefect')}
          </S.Button>
        </S.Toolbar>
        <S.Body ref={body}>
          {loading && requirements.length === 0 && defects.length === 0 ? (
            <S.Empty role="status">
              <S.Spinner aria-hidden />
              {k('loading')}
            </S.Empty>
          ) : list.length === 0 ? (
            <S.Empty>
              <strong>{tab === 'requirement' ? k('empty') : k('defectEmpty')}</strong>
              <span>{tab === 'requirement' ? k('emptyHint') : k('defectEmptyHint')}</span>
            </S.Empty>
          ) : tab === 'requirement' ? (
            requirements.map((node) => (
              <RequirementNode
                key={node.id}
                node={node}
                depth={0}
                collapsedOf={collapsedOf}
                onToggle={(n) => void toggle(n)}
                actions={actions}
              />
            ))
          ) : (
            defects.map((defect) => (
              <DefectCard key={defect.id} defect={defect} actions={actions} />
            ))
          )}
        </S.Body>
      </S.Drawer>
      {form && agentId && (
        <RequirementForm
          target={form}
          agentId={agentId}
          onClose={() => setForm(null)}
          onSaved={() => {
            setForm(null);
            void load();
          }}
          onOpen={onOpenAttachment}
        />
      )}
    </>
  );
}
