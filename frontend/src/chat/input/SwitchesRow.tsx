// The per-turn switches beside the input: context ring (and its card), permission mode, quick
// replies, work or chat mode, memory and phone-app notification. Each change is saved through
// the session; a failed save is logged and the switch shows the session's value again.
import {
  Bell,
  BellOff,
  Brain,
  Check,
  ChevronDown,
  FastForward,
  ShieldCheck,
  Zap,
} from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { createLogger } from '../../logging';
import type { Session } from '../model/Session';
import {
  BREAKDOWN_COLOURS,
  CONTEXT_STAGES,
  contextFigures,
  contextStage,
  formatPercent,
  formatTokens,
  hasTiers,
  type TierModel,
} from './contextUsage';

const log = createLogger('ChatInput');

const Row = styled.div`
  display: flex;
  align-items: center;
  gap: 6px;
  flex-wrap: wrap;
  justify-content: flex-end;
`;

const ToolButton = styled.button<{ $on?: boolean }>`
  height: 28px;
  min-width: 28px;
  padding: 0 8px;
  border-radius: 14px;
  border: 1px solid ${({ $on, theme }) => ($on ? theme.primary : theme.border)};
  display: inline-flex;
  align-items: center;
  justify-content: center;
  gap: 4px;
  font-size: 12px;
  cursor: pointer;
  white-space: nowrap;
  background: ${({ $on, theme }) => ($on ? `rgba(${theme.primaryRgb}, 0.12)` : theme.surface)};
  color: ${({ $on, theme }) => ($on ? theme.primary : theme.textSecondary)};
  &:hover:not(:disabled) {
    background: ${({ theme }) => theme.surfaceHover};
  }
  &:disabled {
    opacity: 0.5;
    cursor: not-allowed;
  }
`;

const Pair = styled.div`
  display: inline-flex;
  border: 1px solid ${({ theme }) => theme.border};
  border-radius: 14px;
  overflow: hidden;
  button {
    border: none;
    border-radius: 0;
  }
`;

const Anchor = styled.div`
  position: relative;
`;

const Menu = styled.div`
  position: absolute;
  bottom: calc(100% + 6px);
  right: 0;
  z-index: 50;
  width: 260px;
  padding: 6px;
  border-radius: 10px;
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.border};
  box-shadow: ${({ theme }) => theme.shadows.popup};
`;

const MenuItem = styled.button<{ $on: boolean }>`
  width: 100%;
  text-align: left;
  border: none;
  border-radius: 8px;
  padding: 8px 10px;
  cursor: pointer;
  display: flex;
  flex-direction: column;
  gap: 2px;
  background: ${({ $on, theme }) => ($on ? `rgba(${theme.primaryRgb}, 0.1)` : 'transparent')};
  color: ${({ theme }) => theme.text};
  font-size: 13px;
  small {
    color: ${({ theme }) => theme.textSecondary};
    font-size: 11px;
  }
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;

const Ring = styled.button`
  width: 30px;
  height: 30px;
  padding: 0;
  border: none;
  background: transparent;
  color: ${({ theme }) => theme.textSecondary};
  cursor: pointer;
  display: inline-flex;
  align-items: center;
  justify-content: center;
`;

const Card = styled(Menu)`
  width: 300px;
  padding: 12px 14px;
  color: ${({ theme }) => theme.text};
  font-size: 12px;
  header {
    display: flex;
    justify-content: space-between;
    align-items: center;
    font-weight: 600;
    font-size: 13px;
    button {
      border: none;
      background: transparent;
      cursor: pointer;
      font-size: 16px;
      color: ${({ theme }) => theme.textSecondary};
    }
  }
  .figure {
    margin: 8px 0;
    font-size: 22px;
    font-weight: 600;
  }
  .figure small {
    margin-left: 8px;
    font-size: 12px;
    font-weight: 400;
    color: ${({ theme }) => theme.textSecondary};
  }
  .bar {
    display: flex;
    height: 8px;
    border-radius: 4px;
    overflow: hidden;
    background: ${({ theme }) => theme.surfaceSoft};
  }
  ul {
    list-style: none;
    margin: 10px 0 0;
    padding: 0;
    display: grid;
    gap: 4px;
  }
  li {
    display: flex;
    align-items: center;
    gap: 6px;
  }
  li i {
    width: 8px;
    height: 8px;
    border-radius: 2px;
  }
  li span:last-child {
    margin-left: auto;
    color: ${({ theme }) => theme.textSecondary};
  }
  .note {
    margin-top: 8px;
    color: ${({ theme }) => theme.textSecondary};
  }
  .tiers {
    margin-top: 10px;
    display: flex;
    align-items: center;
    gap: 6px;
  }
`;

/** Closes a popup on a mouse press outside `ref`. */
function useOutsidePress(
  open: boolean,
  ref: React.RefObject<HTMLElement | null>,
  close: () => void,
) {
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) close();
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open, ref, close]);
}

function save(what: string, run: Promise<void>): void {
  run.catch((error) => log.error(`${what}失败:`, error));
}

function ContextRing({ session, tierModel }: { session: Session; tierModel?: TierModel | null }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const close = useRef(() => setOpen(false)).current;
  useOutsidePress(open, anchor, close);
  useEffect(() => setOpen(false), [session]);

  const stage = tierModel ? contextStage(session.getModelPrefs(tierModel.id)) : 33;
  const figures = contextFigures(session.contextRequest, tierModel, stage, (key) =>
    t(`chat.contextBreakdown.${key}`),
  );
  const percent = formatPercent(figures.percent);
  const used = formatTokens(figures.used);
  const total = formatTokens(figures.total);
  const tip = figures.hasReport
    ? t('chat.contextUsageTooltip', { percent, used, total })
    : t('chat.contextUsageEmpty');
  const radius = (30 - 2.5) / 2;
  const circumference = 2 * Math.PI * radius;
  const fill = figures.hasReport ? Math.min(100, Math.max(0, figures.percent)) : 0;
  return (
    <Anchor ref={anchor}>
      <Ring
        type="button"
        title={tip}
        aria-label={t('chat.contextUsageAria', { percent })}
        data-testid="context-ring"
        onClick={() => setOpen((v) => !v)}
      >
        <svg width="30" height="30" viewBox="0 0 30 30">
          <circle
            cx="15"
            cy="15"
            r={radius}
            fill="none"
            stroke="currentColor"
            strokeOpacity="0.8"
            strokeWidth="2.5"
          />
          {fill > 0 && (
            <circle
              cx="15"
              cy="15"
              r={radius}
              fill="none"
              stroke={fill > 90 ? '#FF5A5F' : '#7C6CF0'}
              strokeWidth="2.5"
              strokeLinecap="round"
              strokeDasharray={`${(circumference * fill) / 100} ${circumference}`}
              transform="rotate(-90 15 15)"
            />
          )}
        </svg>
      </Ring>
      {open && (
        <Card role="dialog" aria-label={t('chat.contextUsage')} data-testid="context-card">
          <header>
            <span>{t('chat.contextUsage')}</span>
            <button type="button" aria-label={t('chat.close')} onClick={close}>
              ×
            </button>
          </header>
          <div className="figure">
            {percent}%<small>{t('chat.contextUsageUsed', { used, total })}</small>
          </div>
          <div className="bar">
            {figures.breakdown.map((part, i) => (
              <span
                key={part.key + i}
                style={{
                  width: `${Math.max(0, part.percent)}%`,
                  background: BREAKDOWN_COLOURS[i % BREAKDOWN_COLOURS.length],
                }}
              />
            ))}
          </div>
          <ul>
            {figures.breakdown.map((part, i) => (
              <li key={part.key + i}>
                <i style={{ background: BREAKDOWN_COLOURS[i % BREAKDOWN_COLOURS.length] }} />
                <span>{part.label}</span>
                <span>{formatPercent(part.percent)}%</span>
              </li>
            ))}
          </ul>
          {!figures.hasReport && <div className="note">{t('chat.contextUsageLoading')}</div>}
          {tierModel && hasTiers(tierModel) && (
            <div className="tiers" title={t('chat.contextTierHint')}>
              <span>{t('chat.contextTier')}</span>
              {CONTEXT_STAGES.map((value, i) => (
                <ToolButton
                  key={value}
                  type="button"
                  $on={stage === value}
                  onClick={() =>
                    save(
                      '更新上下文档位',
                      session.updateModelContextPercentAsync(tierModel.id, value),
                    )
                  }
                >
                  {`${i + 1}/3`}
                </ToolButton>
              ))}
            </div>
          )}
        </Card>
      )}
    </Anchor>
  );
}

function PermissionMenu({ session }: { session: Session }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const close = useRef(() => setOpen(false)).current;
  useOutsidePress(open, anchor, close);
  const auto = session.permissionMode === 'auto_execute';
  const choose = (mode: 'request_approval' | 'auto_execute') => {
    setOpen(false);
    save('更新权限模式', session.updatePermissionModeAsync(mode));
  };
  const entries: Array<[mode: 'request_approval' | 'auto_execute', label: string, tip: string]> = [
    [
      'request_approval',
      t('chat.permissionRequestApproval'),
      t('chat.permissionRequestApprovalTip'),
    ],
    ['auto_execute', t('chat.permissionAutoExecute'), t('chat.permissionAutoExecuteTip')],
  ];
  return (
    <Anchor ref={anchor}>
      <ToolButton
        type="button"
        title={t('chat.permissionTitle')}
        data-testid="permission-button"
        $on={auto}
        onClick={() => setOpen((v) => !v)}
      >
        {auto ? <Zap size={13} /> : <ShieldCheck size={13} />}
        {auto ? t('chat.permissionAutoLabel') : t('chat.permissionApprovalLabel')}
        <ChevronDown size={12} />
      </ToolButton>
      {open && (
        <Menu role="menu">
          {entries.map(([mode, label, tip]) => (
            <MenuItem
              key={mode}
              type="button"
              role="menuitemradio"
              aria-checked={session.permissionMode === mode}
              $on={session.permissionMode === mode}
              onClick={() => choose(mode)}
            >
              <span>{label}</span>
              <small>{tip}</small>
            </MenuItem>
          ))}
        </Menu>
      )}
    </Anchor>
  );
}

export interface SwitchesRowProps {
  session: Session;
  tierModel?: TierModel | null;
  /** Sends a quick reply. */
  onQuickReply: (text: string) => void;
  children?: ReactNode;
}

export function SwitchesRow({ session, tierModel, onQuickReply, children }: SwitchesRowProps) {
  const { t } = useTranslation();
  const generating = session.isLoading;
  const work = session.chatMode !== 'chat';
  return (
    <Row data-testid="input-switches">
      <ContextRing session={session} tierModel={tierModel} />
      <PermissionMenu session={session} />
      <ToolButton
        type="button"
        title={t('chat.confirm')}
        aria-label={t('chat.confirm')}
        disabled={generating}
        onClick={() => onQuickReply(t('chat.confirm'))}
      >
        <Check size={14} />
      </ToolButton>
      <ToolButton
        type="button"
        title={t('chat.continue')}
        aria-label={t('chat.continue')}
        disabled={generating}
        onClick={() => onQuickReply(t('chat.continue'))}
      >
        <FastForward size={14} />
      </ToolButton>
      <Pair>
        <ToolButton
          type="button"
          $on={work}
          title={t('chat.workModeTip')}
          disabled={generating}
          onClick={() => !work || save('切换会话模式', session.updateChatModeAsync('work'))}
        >
          {t('chat.workMode')}
        </ToolButton>
        <ToolButton
          type="button"
          $on={!work}
          title={t('chat.chatModeTip')}
          disabled={generating}
          onClick={() => work && save('切换会话模式', session.updateChatModeAsync('chat'))}
        >
          {t('chat.chatMode')}
        </ToolButton>
      </Pair>
      <ToolButton
        type="button"
        role="switch"
        aria-checked={session.memoryEnabled}
        $on={session.memoryEnabled}
        title={session.memoryEnabled ? t('chat.memoryOnTip') : t('chat.memoryOffTip')}
        disabled={generating}
        onClick={() => save('切换记忆', session.updateMemoryEnabledAsync(!session.memoryEnabled))}
      >
        <Brain size={13} />
        {t('chat.memory')}
      </ToolButton>
      <ToolButton
        type="button"
        role="switch"
        aria-checked={session.appNotifyEnabled}
        aria-label={session.appNotifyEnabled ? t('chat.appNotifyOnTip') : t('chat.appNotifyOffTip')}
        $on={session.appNotifyEnabled}
        title={session.appNotifyEnabled ? t('chat.appNotifyOnTip') : t('chat.appNotifyOffTip')}
        onClick={() =>
          save('切换App通知', session.updateAppNotifyEnabledAsync(!session.appNotifyEnabled))
        }
      >
        {session.appNotifyEnabled ? <Bell size={14} fill="currentColor" /> : <BellOff size={14} />}
      </ToolButton>
      {children}
    </Row>
  );
}
