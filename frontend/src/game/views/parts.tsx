// Pieces the game views share: the page frame, the header with status and buttons, and the
// engine download overlay.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import type { EngineProgress } from '../engineBridge';

export const Page = styled.div`
  height: 100%;
  min-height: 100vh;
  display: flex;
  flex-direction: column;
  background: ${({ theme }) => theme.background};
  color: ${({ theme }) => theme.text};
  overflow: auto;
`;

const HeaderBar = styled.header`
  display: flex;
  align-items: center;
  gap: 12px;
  padding: 12px 20px;
  border-bottom: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  h1 {
    font-size: 17px;
    font-weight: 600;
    white-space: nowrap;
  }
`;

export const Status = styled.div<{ $tone?: 'win' | 'lose' | 'info' }>`
  flex: 1;
  min-width: 0;
  font-size: 14px;
  font-weight: 500;
  text-align: center;
  color: ${({ theme, $tone }) =>
    $tone === 'win' ? theme.success : $tone === 'lose' ? theme.error : theme.textSecondary};
`;

export const Actions = styled.div`
  display: flex;
  gap: 8px;
  flex-wrap: wrap;
`;

export const Button = styled.button<{ $primary?: boolean }>`
  padding: 6px 14px;
  border-radius: 8px;
  font-size: 13px;
  cursor: pointer;
  border: 1px solid ${({ theme, $primary }) => ($primary ? theme.primary : theme.border)};
  background: ${({ theme, $primary }) => ($primary ? theme.primary : theme.surface)};
  color: ${({ theme, $primary }) => ($primary ? theme.onPrimary : theme.text)};
  transition: background 0.15s;
  &:hover:not(:disabled) {
    background: ${({ theme, $primary }) => ($primary ? theme.primaryHover : theme.surfaceHover)};
  }
  &:disabled {
    opacity: 0.5;
    cursor: default;
  }
`;

export function GameHeader(props: {
  title: string;
  status: ReactNode;
  tone?: 'win' | 'lose' | 'info';
  children: ReactNode;
}) {
  return (
    <HeaderBar>
      <h1>{props.title}</h1>
      <Status role="status" data-testid="game-status" $tone={props.tone}>
        {props.status}
      </Status>
      <Actions>{props.children}</Actions>
    </HeaderBar>
  );
}

export const Body = styled.main`
  flex: 1;
  display: flex;
  align-items: center;
  justify-content: center;
  gap: 24px;
  padding: 20px;
  position: relative;
  flex-wrap: wrap;
`;

export const SidePanel = styled.aside`
  width: 230px;
  display: flex;
  flex-direction: column;
  gap: 10px;
  padding: 16px;
  border-radius: 12px;
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.border};
  font-size: 14px;
  .muted {
    color: ${({ theme }) => theme.textSecondary};
    font-size: 13px;
  }
  .error {
    color: ${({ theme }) => theme.error};
    font-size: 13px;
  }
`;

const Bar = styled.div`
  height: 8px;
  border-radius: 4px;
  overflow: hidden;
  background: ${({ theme }) => theme.borderLight};
  div {
    height: 100%;
    background: ${({ theme }) => theme.primary};
    transition: width 0.2s;
  }
`;

export function ProgressBar({ percent }: { percent: number }) {
  const width = Math.max(0, Math.min(100, percent));
  return (
    <Bar role="progressbar" aria-valuenow={Math.round(width)} aria-valuemin={0} aria-valuemax={100}>
      <div style={{ width: `${width}%` }} />
    </Bar>
  );
}

const Veil = styled.div`
  position: absolute;
  inset: 0;
  display: flex;
  align-items: center;
  justify-content: center;
  background: rgba(${({ theme }) => theme.shadowRgb}, 0.35);
  z-index: 5;
`;

const Card = styled.div`
  width: min(360px, 86%);
  padding: 20px 22px;
  border-radius: 12px;
  background: ${({ theme }) => theme.surface};
  box-shadow: ${({ theme }) => theme.shadows.modal};
  display: flex;
  flex-direction: column;
  gap: 10px;
  h2 {
    font-size: 15px;
    font-weight: 600;
  }
  p,
  span {
    font-size: 13px;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

export const percentText = (p: EngineProgress) => `${Math.round(Number(p.percent) || 0)}%`;

/** The download overlay shown over a board while its engine is being fetched. */
export function EngineOverlay(props: {
  progress: EngineProgress;
  engineName: string;
  hint: boolean;
}) {
  const { t } = useTranslation();
  const extracting = props.progress.phase === 'extracting';
  return (
    <Veil data-testid="engine-overlay">
      <Card>
        <h2>
          {t('game.engine.downloading')} {props.engineName}
        </h2>
        {props.hint && (
          <p>{extracting ? t('game.engine.extracting') : t('game.engine.firstDownloadHint')}</p>
        )}
        <ProgressBar percent={extracting ? 100 : Number(props.progress.percent) || 0} />
        <span data-testid="engine-overlay-label">
          {extracting ? t('game.engine.extracting') : percentText(props.progress)}
        </span>
      </Card>
    </Veil>
  );
}
