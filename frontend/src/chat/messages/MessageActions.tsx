// The bar under an assistant answer and the hover meta of a user message.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { copyText } from './clipboard';
import { speechAvailable, useSpeech } from './useSpeech';

export type Feedback = 'like' | 'dislike' | null;

function CopyButton({ text }: { text: string }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  return (
    <ActionButton
      type="button"
      onClick={async () => {
        if (!(await copyText(text))) return;
        setCopied(true);
        setTimeout(() => setCopied(false), 2000);
      }}
    >
      {copied ? t('chat.copied') : t('chat.copy')}
    </ActionButton>
  );
}

function SpeechButtons({ text, voiceIdentifier }: { text: string; voiceIdentifier?: string }) {
  const { t } = useTranslation();
  const speech = useSpeech(text, voiceIdentifier);
  return (
    <>
      {speech.state === 'idle' && (
        <ActionButton type="button" onClick={speech.play}>
          {t('chat.speechPlay')}
        </ActionButton>
      )}
      {speech.state === 'playing' && (
        <ActionButton type="button" onClick={speech.pause}>
          {t('chat.speechPause')}
        </ActionButton>
      )}
      {speech.state === 'paused' && (
        <ActionButton type="button" onClick={speech.resume}>
          {t('chat.speechResume')}
        </ActionButton>
      )}
      {speech.state !== 'idle' && (
        <ActionButton type="button" onClick={speech.stop}>
          {t('chat.speechStop')}
        </ActionButton>
      )}
    </>
  );
}

export interface MessageActionsBarProps {
  content: string;
  sessionGenerating: boolean;
  isLast: boolean;
  customMode: boolean;
  feedback: Feedback;
  speechEnabled?: boolean;
  voiceIdentifier?: string;
  onRetry?: () => void;
  onBranch?: () => void;
  onReport?: () => void;
  onFeedback?: (value: Feedback) => void;
}

export function MessageActionsBar(props: MessageActionsBarProps) {
  const { t } = useTranslation();
  const { content, sessionGenerating, feedback } = props;
  if (sessionGenerating) return null;
  const set = (value: Exclude<Feedback, null>) =>
    props.onFeedback?.(feedback === value ? null : value);
  return (
    <Bar className="message-actions">
      {props.speechEnabled && content && speechAvailable() && (
        <SpeechButtons text={content} voiceIdentifier={props.voiceIdentifier} />
      )}
      <CopyButton text={content} />
      {/* Views where a report has no effect (running-view cards) pass no handler. */}
      {props.onReport && (
        <ActionButton type="button" title={t('chat.reportTitle')} onClick={props.onReport}>
          {t('chat.report')}
        </ActionButton>
      )}
      {props.isLast && (
        <ActionButton type="button" title={t('chat.retryTitle')} onClick={props.onRetry}>
          {t('chat.retry')}
        </ActionButton>
      )}
      {content && (
        <ActionButton type="button" title={t('chat.branchTitle')} onClick={props.onBranch}>
          {t('chat.branch')}
        </ActionButton>
      )}
      {props.customMode && (
        <>
          <ActionButton
            type="button"
            className={feedback === 'like' ? 'active' : ''}
            title={feedback === 'like' ? t('chat.unlikeTitle') : t('chat.likeTitle')}
            onClick={() => set('like')}
          >
            {feedback === 'like' ? t('chat.liked') : t('chat.like')}
          </ActionButton>
          <ActionButton
            type="button"
            className={feedback === 'dislike' ? 'active' : ''}
            title={feedback === 'dislike' ? t('chat.undislikeTitle') : t('chat.dislikeTitle')}
            onClick={() => set('dislike')}
          >
            {feedback === 'dislike' ? t('chat.disliked') : t('chat.dislike')}
          </ActionButton>
        </>
      )}
    </Bar>
  );
}

export function UserMessageMeta({
  text,
  createdAt,
  since,
}: {
  text: string;
  createdAt?: string | number;
  since: string;
}) {
  const exact = createdAt !== undefined ? new Date(createdAt).toLocaleString() : '';
  return (
    <Bar className="user-meta">
      <span title={exact}>{since}</span>
      <CopyButton text={text} />
    </Bar>
  );
}

const Bar = styled.div`
  display: flex;
  flex-wrap: wrap;
  gap: 2px;
  margin-top: 4px;
  font-size: 12px;
`;
const ActionButton = styled.button`
  border: none;
  background: none;
  padding: 2px 6px;
  border-radius: 4px;
  color: var(--text-secondary, #888);
  cursor: pointer;
  font-size: 12px;
  &:hover,
  &.active {
    background: var(--bg-hover, #8882);
    color: var(--text-primary, inherit);
  }
`;
