// One card of the running view: a whole small chat of one session (header, messages, input)
// that handles its own actions, so several agents can be watched and answered side by side.
import { ExternalLink, Pin, PinOff } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { ChatInput } from '../../../chat/input';
import { sendFromInput } from '../../../chat/input/actions';
import { MessageList } from '../../../chat/messages/MessageList';
import { useExpansionState } from '../../../chat/messages/expansion';
import { sessionScrollStates } from '../../../chat/messages/scrollState';
import type { Agent } from '../../../chat/model/Agent';
import type { Session } from '../../../chat/model/Session';
import { useSessionVersion } from '../../../chat/model/useSessionVersion';
import type { InputAttachment } from '../../../chat/model/types';
import { createLogger } from '../../../logging';

const log = createLogger('RunningView');

const Card = styled.section<{ $pinned: boolean }>`
  position: relative;
  display: flex;
  flex-direction: column;
  min-width: 0;
  min-height: 0;
  overflow: hidden;
  border-radius: 14px;
  background: ${({ theme }) => theme.background};
  border: 1px solid ${({ $pinned, theme }) => ($pinned ? theme.primary : theme.border)};
  box-shadow: ${({ theme }) => theme.shadows.card};
`;

const Head = styled.header`
  flex: none;
  display: flex;
  align-items: center;
  gap: 8px;
  padding: 8px 10px;
  border-bottom: 1px solid ${({ theme }) => theme.borderLight};
  background: ${({ theme }) => theme.surface};
  img {
    width: 24px;
    height: 24px;
    border-radius: 50%;
    object-fit: cover;
  }
  .names {
    flex: 1;
    min-width: 0;
    display: flex;
    flex-direction: column;
  }
  .names strong,
  .names small {
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .names strong {
    font-size: 13px;
    color: ${({ theme }) => theme.text};
  }
  .names small {
    font-size: 11px;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

const Live = styled.span`
  width: 8px;
  height: 8px;
  border-radius: 50%;
  background: ${({ theme }) => theme.success};
  box-shadow: 0 0 0 3px ${({ theme }) => theme.successLight};
`;

const HeadButton = styled.button<{ $on?: boolean }>`
  flex: none;
  height: 26px;
  padding: 0 8px;
  border-radius: 6px;
  border: none;
  display: inline-flex;
  align-items: center;
  gap: 4px;
  font-size: 12px;
  cursor: pointer;
  background: ${({ $on, theme }) => ($on ? `rgba(${theme.primaryRgb}, 0.12)` : 'transparent')};
  color: ${({ $on, theme }) => ($on ? theme.primary : theme.textSecondary)};
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;

const Body = styled.div`
  flex: 1;
  min-height: 0;
  display: flex;
  flex-direction: column;
`;

export interface RunningCardProps {
  session: Session;
  agent: Agent;
  pinned: boolean;
  onTogglePin: () => void;
  /** Opens the session in the chat page. */
  onOpen: (session: Session, agent: Agent) => void;
}

export function RunningCard({ session, agent, pinned, onTogglePin, onOpen }: RunningCardProps) {
  const { t } = useTranslation();
  useSessionVersion(session);
  const expansion = useExpansionState();
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!session.hasLoadedMessages)
      session.loadMessages().catch((error) => log.error('加载消息失败:', error));
  }, [session]);

  // Once shown, a card whose list was at the bottom sticks there.
  useEffect(() => {
    const timer = setTimeout(() => {
      if (!sessionScrollStates.get(session.id).isUserAtBottom) return;
      const scroller = list.current?.querySelector<HTMLElement>('.message-list');
      if (scroller) scroller.scrollTop = scroller.scrollHeight;
    }, 100);
    return () => clearTimeout(timer);
  }, [session]);

  const send = async (text: string, attachments: InputAttachment[]) => {
    sessionScrollStates.markIsAtBottom(session.id, true);
    await sendFromInput(session, 'card', text, attachments);
  };

  return (
    <Card $pinned={pinned} data-testid="running-card" data-session-id={session.id}>
      <Head>
        {agent.avatar && <img src={agent.avatar} alt="" />}
        <div className="names">
          <strong>
            {session.title || t('chat.newSessionTitle', { defaultValue: t('chat.newSession') })}
          </strong>
          <small>{agent.name}</small>
        </div>
        {session.isLoading && <Live aria-hidden />}
        <HeadButton
          type="button"
          $on={pinned}
          title={pinned ? t('chat.unpinSession') : t('chat.pinSession')}
          aria-label={pinned ? t('chat.unpinSession') : t('chat.pinSession')}
          aria-pressed={pinned}
          data-testid="pin-button"
          onClick={onTogglePin}
        >
          {pinned ? <PinOff size={14} /> : <Pin size={14} />}
        </HeadButton>
        <HeadButton type="button" onClick={() => onOpen(session, agent)} data-testid="view-full">
          <ExternalLink size={13} />
          {t('chat.runningView.viewFull')}
        </HeadButton>
      </Head>
      <Body ref={list}>
        <MessageList
          session={session}
          agentName={agent.name}
          agentAvatar={agent.avatar}
          generatingMessageId={session.currentStreamMessageId}
          expansion={expansion}
          fontScale={90}
          hideAvatar
          onBranch={() => onOpen(session, agent)}
        />
      </Body>
      <ChatInput session={session} variant="card" onSend={send} />
    </Card>
  );
}
