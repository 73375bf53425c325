// The session sidebar: the agent picker with its menu, the new-session button and the session
// tree of the current agent, with a collapse handle at its edge.
import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from 'react';
import { useTranslation } from 'react-i18next';
import styled, { css, keyframes } from 'styled-components';
import {
  compactNumber,
  DEFAULT_AGENT_AVATAR,
  timeSince,
  type Agent,
  type Session,
} from '../../chat';
import { popupEntry, popupSurface } from '../../ui/popupMenu';
import {
  Avatar,
  Badge,
  IconButton,
  Menu,
  MenuItem,
  Pulse,
  badgeText,
  useOutsidePress,
} from './parts';
import { buildSessionTree, flattenSessionTree } from './sessionTree';

const SIDEBAR_WIDTH = 268;
const SKELETON_WIDTHS = ['62%', '54%', '46%', '38%'];

export interface SidebarProps {
  agents: Agent[];
  currentAgent: Agent | null;
  sessions: Session[];
  selectedId: string | null;
  loadingSessions: boolean;
  collapsed: boolean;
  narrow: boolean;
  agentShortcut: string;
  sessionShortcut: string;
  collapsedTree: ReadonlySet<string>;
  onToggleTree: (sessionId: string) => void;
  onPickAgent: (agent: Agent) => void;
  onNewAgent: () => void;
  onViewAgent: () => void;
  onDeleteAgent: () => void;
  onNewSession: () => void;
  onSelectSession: (session: Session) => void;
  onDeleteSession: (session: Session) => void;
  onCollapse: (collapsed: boolean) => void;
  /** Slot of the requirement board's button. */
  boardButton?: ReactNode;
}

function AgentPicker(props: SidebarProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const menuBox = useRef<HTMLDivElement>(null);
  useOutsidePress(open, () => setOpen(false), box);
  useOutsidePress(!!menu, () => setMenu(null), menuBox);
  const { agents, currentAgent } = props;
  const others = agents.filter((a) => a.id !== currentAgent?.id);
  const othersGenerating = others.some((a) => a.isLoading);
  const othersUnread = others.some((a) => a.unreadCount > 0);

  return (
    <PickerRow ref={box}>
      <PickerButton
        type="button"
        className="agent-picker"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
      >
        <Avatar src={currentAgent?.avatar || DEFAULT_AGENT_AVATAR} alt="" />
        <span className="name">{currentAgent?.name || t('chat.selectAgent')}</span>
        {othersGenerating && <Pulse title={t('chat.agentGenerating')} />}
        {othersUnread && <RedDot className="agent-unread-dot" />}
        <span className="caret">{open ? '▴' : '▾'}</span>
      </PickerButton>
      <IconButton
        type="button"
        className="agent-menu-button"
        title={t('chat.menu')}
        onClick={(e) => {
          const rect = e.currentTarget.getBoundingClientRect();
          setMenu(menu ? null : { x: rect.right, y: rect.bottom + 4 });
        }}
      >
        ⋮
      </IconButton>
      {agents.length > 1 && !open && (
        <Hint className="agent-hover-hint">
          {t('chat.agentSwitcher.hoverHint', { shortcut: props.agentShortcut })}
        </Hint>
      )}
      {open && (
        <Dropdown role="listbox" className="agent-dropdown">
          {agents.map((agent) => (
            <DropdownItem
              key={agent.id}
              role="option"
              aria-selected={agent.id === currentAgent?.id}
              onClick={() => {
                setOpen(false);
                props.onPickAgent(agent);
              }}
            >
              <Avatar src={agent.avatar || DEFAULT_AGENT_AVATAR} alt="" />
              <span className="name">{agent.name}</span>
              {agent.isLoading && <Pulse title={t('chat.agentGenerating')} />}
              {agent.unreadCount > 0 && <Badge>{badgeText(agent.unreadCount)}</Badge>}
              {agent.id === currentAgent?.id && <span className="check">✓</span>}
            </DropdownItem>
          ))}
          <DropdownItem
            className="new-agent"
            onClick={() => {
              setOpen(false);
              props.onNewAgent();
            }}
          >
            {'+ '}
            {t('chat.newAgent')}
          </DropdownItem>
        </Dropdown>
      )}
      {menu && (
        <Menu ref={menuBox} style={{ left: menu.x - 180, top: menu.y }} className="agent-menu">
          <MenuItem
            type="button"
            onClick={() => {
              setMenu(null);
              props.onViewAgent();
            }}
          >
            {'👁️ '}
            {t('chat.viewDetails')}
          </MenuItem>
          <MenuItem
            type="button"
            className="danger"
            onClick={() => {
              setMenu(null);
              props.onDeleteAgent();
            }}
          >
            {'🗑️ '}
            {t('chat.deleteAgent')}
          </MenuItem>
        </Menu>
      )}
    </PickerRow>
  );
}

/** A title that scrolls sideways while hovered when it does not fit. */
function MarqueeTitle({ text, hovered }: { text: string; hovered: boolean }) {
  const outer = useRef<HTMLSpanElement>(null);
  const inner = useRef<HTMLSpanElement>(null);
  const [distance, setDistance] = useState(0);
  useEffect(() => {
    if (!hovered) return setDistance(0);
    const overflow = (inner.current?.scrollWidth ?? 0) - (outer.current?.clientWidth ?? 0);
    setDistance(overflow > 0 ? overflow : 0);
  }, [hovered, text]);
  const moving = distance > 0;
  const style = moving
    ? ({
        '--distance': `-${distance}px`,
        '--duration': `${Math.max(2, distance / 40 / 0.45)}s`,
      } as CSSProperties)
    : undefined;
  return (
    <TitleOuter ref={outer} className="session-title" $moving={moving}>
      <TitleInner ref={inner} $moving={moving} style={style}>
        {text}
      </TitleInner>
    </TitleOuter>
  );
}

/**
 * What a row shows of its session, as one value: the sessions are changed in place, so the row
 * re-renders when this changes (the minute keeps "time since" moving).
 */
function rowView(session: Session, minute: number): string {
  return [
    session.title,
    session.updatedAt,
    session.isLoading,
    session.unreadCount,
    session.totalChargedCredits,
    session.totalTotalTokens,
    session.totalPromptTokens,
    session.totalCompletionTokens,
    minute,
  ].join('\u0000');
}

// A page re-renders with every streamed chunk and every session push: of hundreds of rows, only
// those whose view changed render again.
const SessionRow = memo(function SessionRow(props: {
  session: Session;
  view: string;
  depth: number;
  hasChildren: boolean;
  collapsed: boolean;
  selected: boolean;
  hint: string | null;
  onToggle: (session: Session) => void;
  onSelect: (session: Session) => void;
  onDelete: (session: Session) => void;
}) {
  const { t, i18n } = useTranslation();
  const [hovered, setHovered] = useState(false);
  const hint = hovered ? props.hint : null;
  const { session } = props;
  const credits = session.totalChargedCredits || 0;
  const tokens = session.totalTotalTokens || 0;
  const meta = [timeSince(session.updatedAt, t, i18n.language)];
  if (credits > 0)
    meta.push(t('chat.sessionCreditsTotal', { n: Number((credits / 100).toFixed(2)) }));
  return (
    <RowBox
      className={`session-row${props.selected ? ' selected' : ''}${session.isLoading ? ' generating' : ''}`}
      data-session-id={session.id}
      $selected={props.selected}
      $hint={!!hint}
      style={{ paddingLeft: 10 + props.depth * 14 }}
      onClick={() => props.onSelect(session)}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      {props.hasChildren ? (
        <Arrow
          type="button"
          className="tree-toggle"
          title={props.collapsed ? t('chat.expandChildSessions') : t('chat.collapseChildSessions')}
          onClick={(e) => {
            e.stopPropagation();
            props.onToggle(session);
          }}
        >
          {props.collapsed ? '▸' : '▾'}
        </Arrow>
      ) : (
        <ArrowSpace />
      )}
      <RowMain>
        <RowTop>
          {session.isLoading && <Pulse className="row-generating" />}
          <MarqueeTitle text={session.title || t('chat.newSessionTitle')} hovered={hovered} />
          {session.unreadCount > 0 && (
            <Badge className="unread">{badgeText(session.unreadCount)}</Badge>
          )}
        </RowTop>
        <Meta className="session-meta">
          {meta.join(' · ')}
          {tokens > 0 && (
            <span
              title={t('chat.sessionTokensTip', {
                input: (session.totalPromptTokens || 0).toLocaleString(i18n.language),
                output: (session.totalCompletionTokens || 0).toLocaleString(i18n.language),
                total: tokens.toLocaleString(i18n.language),
              })}
            >
              {' · '}
              {compactNumber(tokens, i18n.language)}
            </span>
          )}
        </Meta>
      </RowMain>
      <DeleteButton
        type="button"
        className="session-delete"
        title={t('chat.delete')}
        onClick={(e) => {
          e.stopPropagation();
          props.onDelete(session);
        }}
      >
        ✕
      </DeleteButton>
      {hint && <RowHint className="session-hover-hint">{hint}</RowHint>}
    </RowBox>
  );
});

function CollapseHandle({
  collapsed,
  onCollapse,
}: {
  collapsed: boolean;
  onCollapse: (v: boolean) => void;
}) {
  const { t } = useTranslation();
  const [visible, setVisible] = useState(true);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const hideLater = (ms: number) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setVisible(false), ms);
  };
  useEffect(() => {
    hideLater(3000);
    return () => {
      if (timer.current) clearTimeout(timer.current);
    };
  }, []);
  const show = () => {
    if (timer.current) clearTimeout(timer.current);
    setVisible(true);
  };
  return (
    <HoverZone
      $collapsed={collapsed}
      onMouseEnter={show}
      onMouseLeave={() => hideLater(1500)}
      className="collapse-zone"
    >
      <Handle
        type="button"
        className="sidebar-collapse"
        $visible={visible}
        title={collapsed ? t('chat.expandSidebar') : t('chat.collapseSidebar')}
        onClick={() => onCollapse(!collapsed)}
      >
        {collapsed ? '›' : '‹'}
      </Handle>
    </HoverZone>
  );
}

export function Sidebar(props: SidebarProps) {
  const { t } = useTranslation();
  const [hintVisible, setHintVisible] = useState(true);
  const rows = useMemo(
    () =>
      flattenSessionTree(
        buildSessionTree(props.sessions, { generatingFirst: true }),
        props.collapsedTree,
      ),
    [props.sessions, props.collapsedTree],
  );
  const hint =
    props.sessions.length >= 2 && hintVisible
      ? t('chat.sessionSwitcher.hoverHint', { shortcut: props.sessionShortcut })
      : null;
  const drawerOpen = props.narrow && !props.collapsed;
  // The rows keep the same handlers, which call the page's latest ones.
  const latest = useRef(props);
  latest.current = props;
  const onToggle = useCallback((session: Session) => latest.current.onToggleTree(session.id), []);
  const onSelect = useCallback((session: Session) => latest.current.onSelectSession(session), []);
  const onDelete = useCallback((session: Session) => latest.current.onDeleteSession(session), []);
  const minute = Math.floor(Date.now() / 60_000);

  return (
    <>
      {drawerOpen && (
        <Backdrop className="sidebar-backdrop" onClick={() => props.onCollapse(true)} />
      )}
      <Panel
        className={`chat-sidebar${props.collapsed ? ' collapsed' : ''}`}
        $collapsed={props.collapsed}
        $narrow={props.narrow}
        aria-hidden={props.collapsed}
      >
        <PanelInner $narrow={props.narrow}>
          <AgentPicker {...props} />
          <Actions>
            {props.boardButton}
            <NewSessionButton type="button" className="new-session" onClick={props.onNewSession}>
              {'+ '}
              {t('chat.newSession')}
            </NewSessionButton>
          </Actions>
          <List
            className="session-list"
            onScroll={() => setHintVisible(false)}
            onMouseEnter={() => setHintVisible(true)}
          >
            {props.loadingSessions && props.sessions.length === 0
              ? SKELETON_WIDTHS.map((width) => (
                  <SkeletonRow key={width} className="session-skeleton">
                    <SkeletonBar style={{ width }} />
                    <SkeletonBar style={{ width: '30%', height: 8 }} />
                  </SkeletonRow>
                ))
              : rows.map((row) => (
                  <SessionRow
                    key={row.session.id}
                    session={row.session}
                    view={rowView(row.session, minute)}
                    depth={row.depth}
                    hasChildren={row.hasChildren}
                    collapsed={props.collapsedTree.has(row.session.id)}
                    selected={row.session.id === props.selectedId}
                    hint={hint}
                    onToggle={onToggle}
                    onSelect={onSelect}
                    onDelete={onDelete}
                  />
                ))}
          </List>
        </PanelInner>
      </Panel>
      {!props.narrow && (
        <CollapseHandle collapsed={props.collapsed} onCollapse={props.onCollapse} />
      )}
    </>
  );
}

const shimmer = keyframes`
  0% { opacity: 0.5; }
  50% { opacity: 1; }
  100% { opacity: 0.5; }
`;
const marquee = keyframes`
  0%, 10% { transform: translateX(0); }
  55%, 90% { transform: translateX(var(--distance)); }
  100% { transform: translateX(0); }
`;

const Panel = styled.aside<{ $collapsed: boolean; $narrow: boolean }>`
  flex-shrink: 0;
  height: 100%;
  overflow: hidden;
  background: ${({ theme }) => theme.sidebar};
  border-right: 1px solid ${({ theme }) => theme.border};
  width: ${({ $collapsed }) => ($collapsed ? 0 : SIDEBAR_WIDTH)}px;
  transition: width 0.3s ease;
  ${({ $narrow, $collapsed }) =>
    $narrow &&
    css`
      position: absolute;
      z-index: 30;
      left: 0;
      top: 0;
      bottom: 0;
      width: ${$collapsed ? '0' : 'min(82%, 300px)'};
      background: ${({ theme }) => theme.surface};
      box-shadow: ${({ theme }) => ($collapsed ? 'none' : theme.shadows.modal)};
    `}
`;
const PanelInner = styled.div<{ $narrow: boolean }>`
  width: ${({ $narrow }) => ($narrow ? 'min(82vw, 300px)' : `${SIDEBAR_WIDTH}px`)};
  height: 100%;
  display: flex;
  flex-direction: column;
`;
const Backdrop = styled.div`
  position: absolute;
  inset: 0;
  z-index: 29;
  background: rgba(0, 0, 0, 0.35);
`;
const PickerRow = styled.div`
  position: relative;
  display: flex;
  align-items: center;
  gap: 4px;
  padding: 12px 10px 4px;
  &:hover > .agent-hover-hint {
    opacity: 1;
  }
`;
const PickerButton = styled.button`
  flex: 1;
  min-width: 0;
  display: flex;
  align-items: center;
  gap: 8px;
  padding: 6px 8px;
  border: 1px solid ${({ theme }) => theme.border};
  border-radius: 10px;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  cursor: pointer;
  font-size: 14px;
  font-weight: 600;
  .name {
    flex: 1;
    min-width: 0;
    text-align: left;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .caret {
    color: ${({ theme }) => theme.textSecondary};
    font-size: 11px;
  }
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;
const RedDot = styled.span`
  width: 8px;
  height: 8px;
  border-radius: 50%;
  background: ${({ theme }) => theme.error};
`;
const Hint = styled.div`
  position: absolute;
  left: 10px;
  top: 100%;
  z-index: 5;
  padding: 3px 8px;
  border-radius: 6px;
  font-size: 11px;
  white-space: nowrap;
  pointer-events: none;
  opacity: 0;
  transition: opacity 0.15s;
  background: ${({ theme }) => theme.text};
  color: ${({ theme }) => theme.surface};
`;
const Dropdown = styled.div`
  ${popupSurface}
  position: absolute;
  left: 10px;
  right: 10px;
  top: calc(100% + 2px);
  z-index: 20;
  max-height: 320px;
`;
const DropdownItem = styled.div`
  ${popupEntry}
  .check {
    color: ${({ theme }) => theme.primary};
  }
  &.new-agent {
    color: ${({ theme }) => theme.primary};
    border-top: 1px solid ${({ theme }) => theme.borderLight};
    border-radius: 0 0 8px 8px;
  }
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;
const Actions = styled.div`
  display: flex;
  gap: 6px;
  padding: 8px 10px;
`;
const NewSessionButton = styled.button`
  flex: 1;
  height: 34px;
  border: 1px dashed ${({ theme }) => theme.primary};
  border-radius: 10px;
  background: transparent;
  color: ${({ theme }) => theme.primary};
  font-size: 13px;
  cursor: pointer;
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;
const List = styled.div`
  flex: 1;
  overflow-y: auto;
  overflow-x: hidden;
  padding: 2px 6px 12px;
`;
// Positioned only while its hint shows: a positioned box gets a render layer of its own in
// WebKit, and hundreds of them slow every frame of the page.
const RowBox = styled.div<{ $selected: boolean; $hint: boolean }>`
  ${({ $hint }) => ($hint ? 'position: relative;' : '')}
  display: flex;
  align-items: center;
  gap: 4px;
  padding: 8px 8px 8px 10px;
  margin-bottom: 2px;
  border-radius: 10px;
  cursor: pointer;
  background: ${({ theme, $selected }) => ($selected ? theme.sidebarActive : 'transparent')};
  &:hover {
    background: ${({ theme, $selected }) => ($selected ? theme.sidebarActive : theme.sidebarHover)};
  }
  &.generating .session-title {
    color: ${({ theme }) => theme.primary};
  }
  .session-delete {
    visibility: hidden;
  }
  &:hover .session-delete {
    visibility: visible;
  }
`;
const Arrow = styled.button`
  width: 16px;
  height: 16px;
  flex-shrink: 0;
  padding: 0;
  border: none;
  background: transparent;
  color: ${({ theme }) => theme.textSecondary};
  cursor: pointer;
  font-size: 11px;
`;
const ArrowSpace = styled.span`
  width: 16px;
  flex-shrink: 0;
`;
const RowMain = styled.div`
  flex: 1;
  min-width: 0;
`;
const RowTop = styled.div`
  display: flex;
  align-items: center;
  gap: 6px;
`;
// Clips only while the title moves; a still title ends in its own ellipsis. Every clipping box
// is a render layer in WebKit, as above.
const TitleOuter = styled.span<{ $moving: boolean }>`
  flex: 1;
  min-width: 0;
  ${({ $moving }) => ($moving ? 'overflow: hidden;' : '')}
  white-space: nowrap;
  font-size: 13.5px;
  color: ${({ theme }) => theme.text};
`;
const TitleInner = styled.span<{ $moving: boolean }>`
  display: inline-block;
  ${({ $moving }) =>
    $moving
      ? css`
          animation: ${marquee} var(--duration) linear infinite;
        `
      : css`
          max-width: 100%;
          overflow: hidden;
          text-overflow: ellipsis;
          vertical-align: bottom;
        `}
`;
const Meta = styled.div`
  margin-top: 2px;
  font-size: 11.5px;
  color: ${({ theme }) => theme.textSecondary};
  white-space: nowrap;
  overflow: hidden;
  text-overflow: ellipsis;
`;
const DeleteButton = styled.button`
  width: 22px;
  height: 22px;
  flex-shrink: 0;
  border: none;
  border-radius: 6px;
  background: transparent;
  color: ${({ theme }) => theme.textSecondary};
  cursor: pointer;
  &:hover {
    color: ${({ theme }) => theme.error};
    background: ${({ theme }) => theme.errorLight};
  }
`;
const RowHint = styled.div`
  position: absolute;
  right: 30px;
  top: -22px;
  z-index: 5;
  padding: 2px 8px;
  border-radius: 6px;
  font-size: 11px;
  white-space: nowrap;
  pointer-events: none;
  background: ${({ theme }) => theme.text};
  color: ${({ theme }) => theme.surface};
`;
const SkeletonRow = styled.div`
  display: flex;
  flex-direction: column;
  gap: 6px;
  padding: 12px 12px;
`;
const SkeletonBar = styled.div`
  height: 12px;
  border-radius: 6px;
  background: ${({ theme }) => theme.border};
  animation: ${shimmer} 1.4s ease-in-out infinite;
`;
const HoverZone = styled.div<{ $collapsed: boolean }>`
  position: relative;
  width: 0;
  flex-shrink: 0;
  z-index: 10;
  &::before {
    content: '';
    position: absolute;
    top: 0;
    bottom: 0;
    left: ${({ $collapsed }) => ($collapsed ? '0' : '-15px')};
    width: 30px;
  }
`;
const Handle = styled.button<{ $visible: boolean }>`
  position: absolute;
  top: 50%;
  left: 0;
  transform: translateY(-50%);
  width: 20px;
  height: 44px;
  padding: 0;
  border: 1px solid ${({ theme }) => theme.border};
  border-left: none;
  border-radius: 0 8px 8px 0;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.textSecondary};
  cursor: pointer;
  opacity: ${({ $visible }) => ($visible ? 1 : 0)};
  pointer-events: ${({ $visible }) => ($visible ? 'auto' : 'none')};
  transition: opacity 0.2s;
  box-shadow: ${({ theme }) => theme.shadows.card};
`;
