// One card of the running view: a whole small chat of one session (header, messages, input)
// that handles its own actions, so several agents can be watched and answered side by side.
import { ExternalLink, Pin, PinOff } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import {
  attachmentViewer,
  chatViews,
  putBackDraft,
  sessionScrollStates,
  useExpansionState,
  useSessionVersion,
  type Agent,
  type ChatMessage,
  type InputAttachment,
  type Session,
} from '../../../chat';
import { modelsApi } from '../../../gateway';
import { createLogger } from '../../../logging';
import { showToast } from '../../../ui/toast';
import { ChatHeader } from '../ChatHeader';
import { submitFeedback, type FeedbackValue } from '../feedback';
import {
  findModel,
  normaliseList,
  normaliseSystemModel,
  normaliseUserModel,
  type MenuModel,
} from '../models';
import { retryMessage } from '../retry';
import { useChatQuota } from '../billing/useQuota';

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
  padding: 6px 10px;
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

const HeaderRow = styled.div`
  flex: none;
  .chat-header {
    height: 44px;
    padding: 0 10px;
    gap: 6px;
    overflow-x: auto;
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
  const { ChatInput, MemoryDialog, MessageList, sendFromInput } = chatViews.get();
  const viewer = attachmentViewer.get().useAttachmentViewer();
  const list = useRef<HTMLDivElement>(null);
  const [userModels, setUserModels] = useState<MenuModel[]>([]);
  const [systemModels, setSystemModels] = useState<MenuModel[]>([]);
  const { quota, load: loadQuota } = useChatQuota();
  const [archiving, setArchiving] = useState(false);
  const [memoryOpen, setMemoryOpen] = useState(false);

  // The card's own model lists and quota, read once; a failure leaves them empty.
  useEffect(() => {
    modelsApi
      .list()
      .then((a) => a?.success === true && setUserModels(normaliseList(a.data, normaliseUserModel)))
      .catch((error) => log.warn('加载模型失败:', error));
    modelsApi
      .getSystemModels()
      .then(
        (a) => a?.success === true && setSystemModels(normaliseList(a.data, normaliseSystemModel)),
      )
      .catch((error) => log.warn('加载系统模型失败:', error));
    loadQuota();
  }, [loadQuota]);
  const models = session.useSystemMode ? systemModels : userModels;

  const switchMode = (system: boolean) => {
    session
      .updateModeAndModelAsync(system, null)
      .then(() => system && loadQuota())
      .catch((error) => log.error('切换系统模式失败:', error));
  };

  const retry = (message: ChatMessage) =>
    void retryMessage(session, message, {
      putBack: putBackDraft,
      showToast: (text, type) => showToast(text, type, 3000),
      texts: {
        copyFailed: t('chat.retryCopyFailed'),
        deleteFailed: t('chat.retryDeleteFailed'),
      },
    });

  const feedback = (message: ChatMessage, value: FeedbackValue) =>
    void submitFeedback(session, message.id, value).catch((error) =>
      log.warn('更新反馈失败:', error),
    );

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
      <HeaderRow>
        <ChatHeader
          session={session}
          narrow={false}
          models={models}
          quota={quota}
          onOpenSidebar={() => onOpen(session, agent)}
          onSwitchMode={switchMode}
          onFont={() => onOpen(session, agent)}
          onMemory={() => setMemoryOpen(true)}
          archiving={archiving}
          setArchiving={setArchiving}
          withArchive={false}
        />
      </HeaderRow>
      <Body ref={list}>
        <MessageList
          session={session}
          agentName={agent.name}
          agentAvatar={agent.avatar}
          generatingMessageId={session.currentStreamMessageId}
          expansion={expansion}
          fontScale={90}
          hideAvatar
          onRetry={retry}
          onBranch={() => onOpen(session, agent)}
          onFeedback={feedback}
          onImageClick={(src) => viewer.open({ src, name: 'image.png' })}
          onOpenAttachment={(src, name) => viewer.open({ src, name })}
        />
      </Body>
      <ChatInput
        session={session}
        variant="card"
        onSend={send}
        tierModel={findModel(models, session.selectModelId)}
      />
      <MemoryDialog session={session} visible={memoryOpen} onClose={() => setMemoryOpen(false)} />
      {viewer.viewer}
    </Card>
  );
}
