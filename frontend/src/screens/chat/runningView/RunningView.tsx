// The running view: a grid of live session cards (every generating session and every agent's
// current session), rebuilt on every notice of the agent manager.
import { Maximize2, Minimize2 } from 'lucide-react';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { runningViewStore } from '../../../app-context/runningViewStore';
import { agentManager, type Agent, type Session } from '../../../chat';
import { readPinned, runningCards, togglePinned } from './cards';
import { RunningCard } from './RunningCard';

const Frame = styled.div`
  position: relative;
  flex: 1;
  height: 100%;
  min-height: 0;
  display: flex;
  flex-direction: column;
  background: ${({ theme }) => theme.backgroundRoot};
`;

const Top = styled.div`
  position: absolute;
  top: 16px;
  right: 24px;
  z-index: 10;
`;

const FullButton = styled.button`
  height: 30px;
  padding: 0 12px;
  border-radius: 15px;
  border: 1px solid ${({ theme }) => theme.border};
  display: inline-flex;
  align-items: center;
  gap: 6px;
  font-size: 12px;
  cursor: pointer;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  box-shadow: ${({ theme }) => theme.shadows.card};
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;

const Grid = styled.div<{ $full: boolean }>`
  flex: 1;
  min-height: 0;
  overflow-y: auto;
  display: flex;
  flex-wrap: wrap;
  align-content: ${({ $full }) => ($full ? 'safe center' : 'flex-start')};
  justify-content: ${({ $full }) => ($full ? 'safe center' : 'flex-start')};
  gap: 16px;
  padding: ${({ $full }) => ($full ? '72px 24px 16px' : '60px 24px 20px')};
  box-sizing: border-box;
  > section {
    flex: 1 1 280px;
    min-width: 280px;
    height: 70vh;
    max-height: 100%;
  }
  @media (max-width: 768px) {
    gap: 12px;
    padding: ${({ $full }) => ($full ? '72px 12px 16px' : '56px 12px 12px')};
  }
`;

const Empty = styled.div`
  flex: 1;
  display: flex;
  flex-direction: column;
  align-items: center;
  justify-content: center;
  gap: 10px;
  color: ${({ theme }) => theme.textSecondary};
  font-size: 14px;
  span:first-child {
    font-size: 40px;
  }
`;

/** Re-renders on every notice of the agent manager and of any session. */
function useManagerVersion(): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const bump = () => setVersion((v) => v + 1);
    const offManager = agentManager.subscribe(bump);
    // A session that stops generating changes the card list without a notice of the manager.
    let frame = 0;
    const offSessions = agentManager.observeSessions(() => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        bump();
      });
    });
    return () => {
      offManager();
      offSessions();
      if (frame) cancelAnimationFrame(frame);
    };
  }, []);
  return version;
}

export interface RunningViewProps {
  /** Leaves the view for the chat page on that session. */
  onOpenSession?: (session: Session, agent: Agent) => void;
}

export function RunningView({ onOpenSession }: RunningViewProps) {
  const { t } = useTranslation();
  useManagerVersion();
  const [pinned, setPinned] = useState(readPinned);
  const full = useSyncExternalStore(
    runningViewStore.subscribeFullscreen,
    () => runningViewStore.isFullscreen,
  );
  const cards = runningCards(agentManager.getAgents(), pinned);
  const open = (session: Session, agent: Agent) => {
    if (onOpenSession) onOpenSession(session, agent);
    else runningViewStore.set(false);
  };

  return (
    <Frame data-testid="running-view">
      <Top>
        <FullButton
          type="button"
          title="F11"
          data-testid="running-view-fullscreen"
          onClick={() => runningViewStore.toggleFullscreen()}
        >
          {full ? <Minimize2 size={14} /> : <Maximize2 size={14} />}
          {full ? t('chat.runningView.exitFullscreen') : t('chat.runningView.fullscreen')}
        </FullButton>
      </Top>
      {cards.length === 0 ? (
        <Empty data-testid="running-view-empty">
          <span>💤</span>
          <span>{t('chat.runningView.empty')}</span>
        </Empty>
      ) : (
        <Grid $full={full}>
          {cards.map(({ session, agent, pinned: isPinned }) => (
            <RunningCard
              key={session.id}
              session={session}
              agent={agent}
              pinned={isPinned}
              onTogglePin={() => setPinned((current) => togglePinned(current, session.id))}
              onOpen={open}
            />
          ))}
        </Grid>
      )}
    </Frame>
  );
}
