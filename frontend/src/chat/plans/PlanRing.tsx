// The plan at the bottom of the message list: a 40 px progress ring and a card with the steps.
// The card shows while the pointer is over either (hidden 200 ms after it leaves) or while
// pinned; a lone tap of Control pins or unpins it, Escape and a press outside unpin it.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled, { keyframes } from 'styled-components';
import type { PlanStep } from '../model/types';
import { useControlTap } from './controlTap';
import { planProgress } from './planProgress';

const SIZE = 40;
const TRACK = 3;
const RADIUS = (SIZE - TRACK) / 2;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;
const RING_CIRCLE = { cx: SIZE / 2, cy: SIZE / 2, r: RADIUS, fill: 'none', strokeWidth: TRACK };
export const CARD_HIDE_DELAY_MS = 200;

const spin = keyframes`
  from { transform: rotate(0deg); }
  to { transform: rotate(360deg); }
`;

const Wrap = styled.div`
  position: relative;
  display: inline-block;
`;

const Ring = styled.div`
  position: relative;
  width: ${SIZE}px;
  height: ${SIZE}px;
  cursor: default;
`;

const Centre = styled.span`
  position: absolute;
  inset: 0;
  display: flex;
  align-items: center;
  justify-content: center;
  font-size: 11px;
  font-weight: 600;
  color: ${({ theme }) => theme.text ?? '#222'};
`;

const Spinner = styled.svg`
  position: absolute;
  inset: 7px;
  animation: ${spin} 1s linear infinite;
`;

const Card = styled.div`
  position: absolute;
  bottom: calc(100% + 8px);
  left: 0;
  z-index: 50;
  width: 280px;
  max-height: 320px;
  overflow-y: auto;
  padding: 12px 14px;
  border-radius: 10px;
  font-size: 13px;
  background: ${({ theme }) => theme.surface ?? '#fff'};
  color: ${({ theme }) => theme.text ?? '#222'};
  border: 1px solid ${({ theme }) => theme.border ?? '#ddd'};
  box-shadow: ${({ theme }) => theme.shadows?.popup ?? '0 8px 24px rgba(0, 0, 0, 0.18)'};
`;

const CardHead = styled.div`
  display: flex;
  justify-content: space-between;
  margin-bottom: 8px;
  font-weight: 600;
  span {
    font-weight: 400;
    color: ${({ theme }) => theme.textSecondary ?? '#666'};
  }
`;

const StepRow = styled.li<{ $status: string }>`
  display: flex;
  align-items: flex-start;
  gap: 8px;
  padding: 3px 0;
  list-style: none;
  opacity: ${({ $status }) => ($status === 'pending' ? 0.75 : 1)};
  text-decoration: ${({ $status }) => ($status === 'completed' ? 'line-through' : 'none')};
`;

const Mark = styled.span<{ $status: string }>`
  flex: none;
  box-sizing: border-box;
  width: 14px;
  height: 14px;
  margin-top: 2px;
  border-radius: 50%;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  font-size: 9px;
  color: #fff;
  border: 2px solid ${({ theme }) => theme.primary ?? '#6366f1'};
  background: ${({ $status, theme }) =>
    $status === 'completed' ? (theme.primary ?? '#6366f1') : 'transparent'};
  ${({ $status }) => ($status === 'in_progress' ? 'border-top-color: transparent;' : '')}
  animation: ${({ $status }) => ($status === 'in_progress' ? spin : 'none')} 0.9s linear infinite;
`;

const StepList = styled.ol`
  margin: 0;
  padding: 0;
`;

export interface PlanRingProps {
  steps: readonly PlanStep[];
  generating: boolean;
}

export function PlanRing({ steps, generating }: PlanRingProps) {
  const { t } = useTranslation();
  const { total, completed, ratio } = planProgress(steps);
  const [hovered, setHovered] = useState(false);
  const [pinned, setPinned] = useState(false);
  const wrapRef = useRef<HTMLDivElement>(null);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useControlTap(() => setPinned((p) => !p));

  useEffect(() => {
    if (!pinned) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setPinned(false);
    };
    const onPress = (event: MouseEvent) => {
      if (wrapRef.current && !wrapRef.current.contains(event.target as Node)) setPinned(false);
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('mousedown', onPress);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('mousedown', onPress);
    };
  }, [pinned]);

  useEffect(
    () => () => {
      if (hideTimer.current) clearTimeout(hideTimer.current);
    },
    [],
  );

  const enter = () => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = null;
    setHovered(true);
  };
  const leave = () => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => setHovered(false), CARD_HIDE_DELAY_MS);
  };

  const statusText = (status: string) =>
    status === 'completed'
      ? t('chat.plan.statusCompleted')
      : status === 'in_progress'
        ? t('chat.plan.statusInProgress')
        : t('chat.plan.statusPending');

  return (
    <Wrap ref={wrapRef} onMouseEnter={enter} onMouseLeave={leave} data-testid="plan-ring">
      <Ring
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={total}
        aria-valuenow={completed}
        aria-label={t('chat.plan.title')}
        data-progress={ratio}
      >
        <svg width={SIZE} height={SIZE} viewBox={`0 0 ${SIZE} ${SIZE}`} aria-hidden="true">
          <circle {...RING_CIRCLE} stroke="currentColor" opacity={0.15} />
          <circle
            {...RING_CIRCLE}
            stroke="var(--plan-ring-color, #6366f1)"
            strokeLinecap="round"
            strokeDasharray={CIRCUMFERENCE}
            strokeDashoffset={CIRCUMFERENCE * (1 - ratio)}
            transform={`rotate(-90 ${SIZE / 2} ${SIZE / 2})`}
          />
        </svg>
        {generating && (
          <Spinner width={SIZE - 14} height={SIZE - 14} viewBox="0 0 26 26" aria-hidden="true">
            <circle
              cx={13}
              cy={13}
              r={11}
              fill="none"
              strokeWidth={2}
              stroke="var(--plan-ring-color, #6366f1)"
              strokeDasharray="17 52"
              opacity={0.6}
            />
          </Spinner>
        )}
        <Centre>
          {completed}/{total}
        </Centre>
      </Ring>
      {(hovered || pinned) && (
        <Card data-testid="plan-card" data-pinned={pinned ? 'true' : 'false'}>
          <CardHead>
            {t('chat.plan.title')}
            <span>{t('chat.plan.progress', { completed, total })}</span>
          </CardHead>
          <StepList>
            {steps.map((s, i) => (
              <StepRow key={i} $status={s.status}>
                <Mark $status={s.status} title={statusText(s.status)}>
                  {s.status === 'completed' ? '✓' : ''}
                </Mark>
                <span>{s.step}</span>
              </StepRow>
            ))}
          </StepList>
        </Card>
      )}
    </Wrap>
  );
}
