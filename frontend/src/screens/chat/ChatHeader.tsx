// The session header: title editing, usage, the mode switch, the model menu and the session
// menu (font size, memory, archive, clear).
import { ALargeSmall, Archive, Brain, Eraser } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { agentManager, compactNumber, type Session } from '../../chat';
import { sessionsApi } from '../../gateway';
import { createLogger } from '../../logging';
import { showConfirm } from '../../ui/confirm';
import { showToast } from '../../ui/toast';
import { ModelMenu } from './ModelMenu';
import type { MenuModel, QuotaInfo } from './models';
import { IconButton, Menu, MenuItem, useOutsidePress } from './parts';

const log = createLogger('ChatHeader');

function TitleEditor({ session }: { session: Session }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  // Another session ends the editing.
  useEffect(() => setEditing(false), [session]);
  const start = () => {
    done.current = false;
    setText(session.title || '');
    setEditing(true);
    setTimeout(() => {
      input.current?.focus();
      input.current?.select();
    }, 50);
  };
  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    setEditing(false);
    const title = text.trim();
    if (!save || !title || title === session.title) return;
    session
      .updateSessionTitle(title)
      // The title changes without a notice of its own: the sidebar and header read it again.
      .then(() => agentManager.triggerUpdate())
      .catch((error) => log.error('更新标题失败:', error));
  };
  if (editing)
    return (
      <TitleInput
        ref={input}
        className="title-input"
        value={text}
        maxLength={200}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => finish(true)}
        onKeyDown={(e) => {
          if (e.nativeEvent.isComposing) return;
          if (e.key === 'Enter') finish(true);
          else if (e.key === 'Escape') finish(false);
        }}
      />
    );
  return (
    <Title className="session-header-title" title={t('chat.clickToEdit')} onClick={start}>
      {session.title || t('chat.newSessionTitle')}
    </Title>
  );
}

function Usage({ session }: { session: Session }) {
  const { t, i18n } = useTranslation();
  const credits = session.totalChargedCredits || 0;
  const tokens = session.totalTotalTokens || 0;
  const [card, setCard] = useState(false);
  const number = (n: number) => (n || 0).toLocaleString(i18n.language);
  return (
    <>
      {credits > 0 && (
        <Chip className="session-credits" title={t('chat.sessionCreditsCurrentTip')}>
          {t('chat.sessionCreditsCurrent', { n: Number((credits / 100).toFixed(2)) })}
        </Chip>
      )}
      {tokens > 0 && (
        <Chip
          className="session-tokens"
          aria-label={t('chat.sessionTokensHeaderTip')}
          onMouseEnter={() => setCard(true)}
          onMouseLeave={() => setCard(false)}
        >
          {compactNumber(tokens, i18n.language)} tokens
          {card && (
            <HoverCard>
              <div className="head">{t('chat.sessionTokensHeaderTip')}</div>
              <div>
                <span>{t('chat.tokenStatInput')}</span>
                <b>{number(session.totalPromptTokens)}</b>
              </div>
              <div>
                <span>{t('chat.tokenStatOutput')}</span>
                <b>{number(session.totalCompletionTokens)}</b>
              </div>
              <div>
                <span>{t('chat.tokenStatTotal')}</span>
                <b>{number(tokens)}</b>
              </div>
            </HoverCard>
          )}
        </Chip>
      )}
    </>
  );
}

function SessionMenu(props: {
  session: Session;
  onFont: () => void;
  onMemory: () => void;
  archiving: boolean;
  setArchiving: (on: boolean) => void;
  /** Cards of the running view have no archive. */
  withArchive?: boolean;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ x: 0, y: 0 });
  useOutsidePress(open, () => setOpen(false), box);
  const { session } = props;
  const archive = async () => {
    setOpen(false);
    const yes = await showConfirm({ message: t('chat.confirmArchiveSession'), type: 'danger' });
    if (!yes) return;
    props.setArchiving(true);
    try {
      const answer = await sessionsApi.compress(session.id, { historyKeep: 0 });
      if (answer?.success === true) {
        showToast(t('chat.archiveSuccess'), 'success');
        await session.reloadMessages().catch(() => {});
      } else showToast(t('chat.archiveFailed'), 'error');
    } catch (error) {
      log.error('归档失败:', error);
      showToast(t('chat.archiveFailed'), 'error');
    } finally {
      props.setArchiving(false);
    }
  };
  const clear = async () => {
    setOpen(false);
    const yes = await showConfirm({ message: t('chat.confirmClearSession'), type: 'danger' });
    if (!yes) return;
    session.clearMessages().catch((error) => log.error('清空会话失败:', error));
  };
  return (
    <div ref={box}>
      <IconButton
        type="button"
        className="session-menu-button"
        title={t('chat.sessionMenu')}
        onClick={(e) => {
          const rect = e.currentTarget.getBoundingClientRect();
          setPos({ x: rect.right, y: rect.bottom + 4 });
          setOpen((v) => !v);
        }}
      >
        ⋮
      </IconButton>
      {open && (
        <Menu className="session-menu" style={{ left: pos.x - 180, top: pos.y }}>
          <MenuItem type="button" onClick={() => (setOpen(false), props.onFont())}>
            <ALargeSmall size={14} />
            {t('settings.fontScale')}
          </MenuItem>
          <MenuItem type="button" onClick={() => (setOpen(false), props.onMemory())}>
            <Brain size={14} />
            {t('chat.memory')}
          </MenuItem>
          {props.withArchive !== false && (
            <MenuItem
              type="button"
              className="archive"
              title={t('chat.archiveSessionTip')}
              disabled={props.archiving}
              onClick={() => void archive()}
            >
              <Archive size={14} />
              {t('chat.archiveSession')}
            </MenuItem>
          )}
          <MenuItem type="button" className="danger clear" onClick={() => void clear()}>
            <Eraser size={14} />
            {t('chat.clearSession')}
          </MenuItem>
        </Menu>
      )}
    </div>
  );
}

export interface ChatHeaderProps {
  session: Session;
  narrow: boolean;
  models: MenuModel[];
  quota: QuotaInfo | null;
  onOpenSidebar: () => void;
  onSwitchMode: (systemMode: boolean) => void;
  onFont: () => void;
  onMemory: () => void;
  archiving: boolean;
  setArchiving: (on: boolean) => void;
  /** Cards of the running view have no archive. */
  withArchive?: boolean;
}

export function ChatHeader(props: ChatHeaderProps) {
  const { t } = useTranslation();
  const { session } = props;
  return (
    <Bar className="chat-header">
      {props.narrow && (
        <SessionsButton type="button" className="open-sidebar" onClick={props.onOpenSidebar}>
          {t('chat.sessions')}
        </SessionsButton>
      )}
      <TitleEditor session={session} />
      <Usage session={session} />
      <Spacer />
      <ModeSwitch role="radiogroup">
        {[true, false].map((system) => (
          <ModeButton
            key={String(system)}
            type="button"
            role="radio"
            className={system ? 'mode-system' : 'mode-custom'}
            aria-checked={session.useSystemMode === system}
            $active={session.useSystemMode === system}
            onClick={() => session.useSystemMode !== system && props.onSwitchMode(system)}
          >
            {system ? t('chat.systemMode') : t('chat.customMode')}
          </ModeButton>
        ))}
      </ModeSwitch>
      <ModelMenu session={session} models={props.models} quota={props.quota} />
      <SessionMenu
        session={session}
        onFont={props.onFont}
        onMemory={props.onMemory}
        archiving={props.archiving}
        setArchiving={props.setArchiving}
        withArchive={props.withArchive}
      />
    </Bar>
  );
}

const Bar = styled.div`
  display: flex;
  align-items: center;
  gap: 8px;
  height: 52px;
  padding: 0 16px;
  flex-shrink: 0;
  border-bottom: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
`;
const SessionsButton = styled.button`
  height: 30px;
  padding: 0 10px;
  border: 1px solid ${({ theme }) => theme.border};
  border-radius: 8px;
  background: transparent;
  color: ${({ theme }) => theme.text};
  cursor: pointer;
`;
const Title = styled.div`
  min-width: 0;
  max-width: 40%;
  overflow: hidden;
  text-overflow: ellipsis;
  white-space: nowrap;
  font-size: 15px;
  font-weight: 600;
  color: ${({ theme }) => theme.text};
  cursor: text;
  padding: 4px 6px;
  border-radius: 6px;
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;
const TitleInput = styled.input`
  min-width: 160px;
  max-width: 40%;
  height: 30px;
  padding: 0 8px;
  font-size: 15px;
  border: 1px solid ${({ theme }) => theme.primary};
  border-radius: 6px;
  outline: none;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
`;
const Chip = styled.span`
  position: relative;
  flex-shrink: 0;
  padding: 2px 8px;
  border-radius: 10px;
  font-size: 11.5px;
  color: ${({ theme }) => theme.textSecondary};
  background: ${({ theme }) => theme.surfaceSoft};
  border: 1px solid ${({ theme }) => theme.borderLight};
  cursor: default;
`;
const HoverCard = styled.div`
  position: absolute;
  left: 0;
  top: calc(100% + 6px);
  z-index: 40;
  width: 220px;
  padding: 10px 12px;
  border-radius: 10px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  box-shadow: ${({ theme }) => theme.shadows.popup};
  color: ${({ theme }) => theme.text};
  display: flex;
  flex-direction: column;
  gap: 4px;
  .head {
    color: ${({ theme }) => theme.textSecondary};
    margin-bottom: 2px;
  }
  div:not(.head) {
    display: flex;
    justify-content: space-between;
  }
`;
const Spacer = styled.div`
  flex: 1;
`;
const ModeSwitch = styled.div`
  display: flex;
  padding: 2px;
  border-radius: 8px;
  background: ${({ theme }) => theme.surfaceSoft};
  border: 1px solid ${({ theme }) => theme.border};
`;
const ModeButton = styled.button<{ $active: boolean }>`
  height: 24px;
  padding: 0 10px;
  border: none;
  border-radius: 6px;
  font-size: 12px;
  cursor: pointer;
  color: ${({ $active, theme }) => ($active ? theme.onPrimary : theme.textSecondary)};
  background: ${({ $active, theme }) => ($active ? theme.primary : 'transparent')};
`;
