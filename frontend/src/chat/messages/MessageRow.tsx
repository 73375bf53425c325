// One message of the list: a user bubble on the right, or an assistant answer on the left with its
// avatar, tool calls, Markdown, meta row and actions.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import styled, { keyframes } from 'styled-components';
import { isDesktop } from '../../platform';
import type { ChatMessage } from '../model/types';
import { Markdown } from '../markdown/Markdown';
import { AttachmentList } from './Attachments';
import { compactNumber, formatCredits, timeSince, usageDuration } from './format';
import { MessageActionsBar, UserMessageMeta, type Feedback } from './MessageActions';
import type { ExpansionState } from './expansion';
import { Badge, ToolModule } from './ToolModule';

export const DEFAULT_AVATAR = '/app-icons/icon.png';

export interface MessageCallbacks {
  onRetry?: (message: ChatMessage) => void;
  onBranch?: (message: ChatMessage) => void;
  onFeedback?: (message: ChatMessage, feedback: Feedback) => void;
  onReport?: (message: ChatMessage) => void;
  onImageClick?: (src: string) => void;
  onOpenAttachment?: (url: string, name: string) => void;
}

export interface MessageRowProps extends MessageCallbacks {
  message: ChatMessage;
  /** This row is the message being generated. */
  generating: boolean;
  sessionGenerating: boolean;
  /** Last message that is not a mid-turn insertion, while the session generates. */
  live: boolean;
  isLast: boolean;
  customMode: boolean;
  avatar?: string | null;
  hideAvatar?: boolean;
  reasoningDone: readonly unknown[];
  expansion: ExpansionState;
  speechEnabled?: boolean;
  voiceIdentifier?: string;
  /** Ticks once a minute so "time since" moves on. */
  minute?: number;
}

function usageTooltip(usage: NonNullable<ChatMessage['usage']>): string {
  const parts: string[] = [];
  const total = usage.totalTokens ?? 0;
  if (total > 0)
    parts.push(
      `输入 ${usage.promptTokens ?? 0} · 输出 ${usage.completionTokens ?? 0} · 共 ${total} tokens`,
    );
  if ((usage.chargedCredits ?? 0) > 0)
    parts.push(`消耗 ${formatCredits(usage.chargedCredits ?? 0)} 积分`);
  if (usage.durationMs !== undefined)
    parts.push(
      total > 0
        ? `耗时 ${usage.durationMs}ms`
        : `耗时 ${usage.durationMs}ms（上游未返回 token 用量）`,
    );
  return parts.join(' · ');
}

function MetaRow({ message, customMode }: { message: ChatMessage; customMode: boolean }) {
  const { t, i18n } = useTranslation();
  const usage = message.usage;
  let usageText = '';
  if (usage) {
    usageText = `⏱ ${usageDuration(usage.durationMs ?? 0)}`;
    if (!customMode && (usage.chargedCredits ?? 0) > 0)
      usageText += ` · ${formatCredits(usage.chargedCredits ?? 0)} 积分`;
    else if (customMode && (usage.totalTokens ?? 0) > 0)
      usageText += ` · ${compactNumber(usage.totalTokens ?? 0, i18n.language)} tokens`;
  }
  return (
    <Meta className="message-meta">
      <span>{timeSince(message.createdAt, t, i18n.language)}</span>
      {message.role !== 'user' && message.modelName && <Dim>{message.modelName}</Dim>}
      {usage && <span title={usageTooltip(usage)}>{usageText}</span>}
    </Meta>
  );
}

const placeholderId = (id: string) => id.startsWith('assistant-');

export const MessageRow = memo(function MessageRow(props: MessageRowProps) {
  const { t, i18n } = useTranslation();
  const { message } = props;
  const isUser = message.role === 'user';
  if (isUser) {
    return (
      <Row id={`message-${message.id}`} className="message-row user" $user>
        <Column $user>
          <Bubble className="user-bubble">
            <AttachmentList
              attachments={message.attachments}
              onImageClick={props.onImageClick}
              onOpen={props.onOpenAttachment}
            />
            {message.content && (
              <Markdown text={message.content} onImageClick={props.onImageClick} />
            )}
            {message.midTurn && props.isLast && <Badge>{t('chat.midTurnInserted')}</Badge>}
          </Bubble>
          <HoverMeta>
            <UserMessageMeta
              text={message.content}
              createdAt={message.createdAt}
              since={timeSince(message.createdAt, t, i18n.language)}
            />
          </HoverMeta>
        </Column>
      </Row>
    );
  }
  const typing =
    message.content === t('chat.assistantTyping') ||
    message.content === t('chat.contextCompressing');
  const feedback =
    message.feedback === 'like' || message.feedback === 'dislike' ? message.feedback : null;
  return (
    <Row id={`message-${message.id}`} className="message-row assistant">
      {!props.hideAvatar && <Avatar src={props.avatar || DEFAULT_AVATAR} alt="" />}
      <Column>
        {message.toolCalls && message.toolCalls.length > 0 && (
          <ToolModule
            message={message}
            generating={props.generating}
            live={props.live}
            reasoningDone={props.reasoningDone}
            expansion={props.expansion}
            onImageClick={props.onImageClick}
            onOpenAttachment={props.onOpenAttachment}
          />
        )}
        {typing ? (
          <Typing className="typing">
            {message.content}
            <Dots />
          </Typing>
        ) : (
          message.content && <Markdown text={message.content} onImageClick={props.onImageClick} />
        )}
        {!placeholderId(message.id) && <MetaRow message={message} customMode={props.customMode} />}
        <MessageActionsBar
          content={message.content}
          sessionGenerating={props.sessionGenerating}
          isLast={props.isLast}
          customMode={props.customMode}
          feedback={feedback}
          speechEnabled={props.speechEnabled}
          voiceIdentifier={props.voiceIdentifier}
          onRetry={() => props.onRetry?.(message)}
          onBranch={() => props.onBranch?.(message)}
          onReport={props.onReport && (() => props.onReport?.(message))}
          onFeedback={(value) => props.onFeedback?.(message, value)}
        />
      </Column>
    </Row>
  );
});

const bounce = keyframes`
  0%, 80%, 100% { opacity: 0.2; }
  40% { opacity: 1; }
`;

export function Dots() {
  return (
    <DotsBox aria-hidden>
      <i />
      <i />
      <i />
    </DotsBox>
  );
}

const DotsBox = styled.span`
  display: inline-flex;
  gap: 3px;
  margin-left: 6px;
  i {
    width: 5px;
    height: 5px;
    border-radius: 50%;
    background: currentColor;
    animation: ${bounce} 1.2s infinite;
  }
  i:nth-child(2) {
    animation-delay: 0.2s;
  }
  i:nth-child(3) {
    animation-delay: 0.4s;
  }
`;
// In a browser each row lays out and paints on its own: rows that only moved (an older page went
// in above them) keep their layout and paint properties instead of being walked again. Not in the
// desktop webview: there a contained row gets a render layer of its own, and walking a thousand
// of them on every frame of a streamed reply costs far more than containment saves.
const Row = styled.div<{ $user?: boolean }>`
  ${isDesktop ? '' : 'contain: layout paint;'}
  display: flex;
  gap: 10px;
  margin: 12px 0;
  justify-content: ${({ $user }) => ($user ? 'flex-end' : 'flex-start')};
`;
const Column = styled.div<{ $user?: boolean }>`
  display: flex;
  flex-direction: column;
  align-items: ${({ $user }) => ($user ? 'flex-end' : 'stretch')};
  max-width: ${({ $user }) => ($user ? '75%' : '95%')};
  flex: ${({ $user }) => ($user ? '0 1 auto' : '1')};
  min-width: 0;
  @media (max-width: 768px) {
    max-width: 92%;
  }
`;
const Bubble = styled.div`
  padding: 10px 14px;
  border-radius: 16px 16px 4px 16px;
  background: var(--user-bubble-bg, #3b82f6);
  color: var(--user-bubble-color, #fff);
  min-width: 0;
  p:first-child {
    margin-top: 0;
  }
  p:last-child {
    margin-bottom: 0;
  }
`;
const HoverMeta = styled.div`
  visibility: hidden;
  ${Row}:hover & {
    visibility: visible;
  }
`;
const Avatar = styled.img`
  width: 32px;
  height: 32px;
  border-radius: 50%;
  flex: none;
  object-fit: cover;
`;
const Meta = styled.div`
  display: flex;
  gap: 8px;
  margin-top: 4px;
  font-size: 12px;
  color: var(--text-secondary, #888);
`;
// A dimmed colour, not opacity: opacity gives every row's span a layer of its own, and a long
// chat's thousands of layers make each pointer and wheel event's hit test slow.
const Dim = styled.span`
  color: color-mix(in srgb, currentColor 60%, transparent);
`;
const Typing = styled.div`
  display: flex;
  align-items: center;
  color: var(--text-secondary, #888);
`;
