// The overlay of the agent and session switchers: the items, the highlight and the hint.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { DEFAULT_AGENT_AVATAR } from '../../chat';
import { Avatar, Badge, Pulse, badgeText } from './parts';
import type { OpenSwitcher } from './useCycleSwitchers';

export function SwitcherOverlay(props: {
  open: OpenSwitcher;
  onHighlight: (index: number) => void;
  onChoose: (index: number) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const { kind, items, state } = props.open;
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    list.current
      ?.querySelector<HTMLElement>(`[data-index="${state.index}"]`)
      ?.scrollIntoView({ block: 'nearest' });
  }, [state.index]);
  const prefix = kind === 'agent' ? 'chat.agentSwitcher' : 'chat.sessionSwitcher';
  return (
    <Backdrop className="cycle-switcher-backdrop" onMouseDown={props.onClose}>
      <Box
        className={`cycle-switcher ${kind}-switcher`}
        role="dialog"
        aria-label={t(`${prefix}.title`)}
        onMouseDown={(e) => e.stopPropagation()}
      >
        <Head>
          <span>{t(`${prefix}.title`)}</span>
          <span className="position">{`${state.index + 1} / ${items.length}`}</span>
        </Head>
        <Items ref={list}>
          {items.map((item, index) => (
            <Item
              key={item.id}
              data-index={index}
              className={`switcher-item${index === state.index ? ' highlighted' : ''}`}
              $highlighted={index === state.index}
              onMouseMove={() => index !== state.index && props.onHighlight(index)}
              onClick={() => props.onChoose(index)}
            >
              {kind === 'agent' ? (
                <Avatar src={item.avatar || DEFAULT_AGENT_AVATAR} alt="" />
              ) : (
                <span style={{ width: 10 + 14 * (item.depth ?? 0), flexShrink: 0 }} />
              )}
              <span className="title">{item.title}</span>
              {item.generating && (
                <span className="status">
                  <Pulse />
                  {t(`${prefix}.generating`)}
                </span>
              )}
              {item.unread > 0 && <Badge>{badgeText(item.unread)}</Badge>}
              {item.current && <span className="check">✓</span>}
            </Item>
          ))}
        </Items>
        <Foot>{t(`${prefix}.hint`)}</Foot>
      </Box>
    </Backdrop>
  );
}

const Backdrop = styled.div`
  position: fixed;
  inset: 0;
  z-index: 1000;
  display: flex;
  align-items: flex-start;
  justify-content: center;
  padding-top: 14vh;
  background: rgba(0, 0, 0, 0.18);
`;
const Box = styled.div`
  width: min(440px, 90vw);
  max-height: 60vh;
  display: flex;
  flex-direction: column;
  border-radius: 14px;
  overflow: hidden;
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.border};
  box-shadow: ${({ theme }) => theme.shadows.modal};
`;
const Head = styled.div`
  display: flex;
  justify-content: space-between;
  padding: 12px 16px;
  font-weight: 600;
  color: ${({ theme }) => theme.text};
  border-bottom: 1px solid ${({ theme }) => theme.borderLight};
  .position {
    font-weight: 400;
    color: ${({ theme }) => theme.textSecondary};
  }
`;
const Items = styled.div`
  overflow-y: auto;
  padding: 6px;
`;
const Item = styled.div<{ $highlighted: boolean }>`
  display: flex;
  align-items: center;
  gap: 8px;
  padding: 8px 10px;
  border-radius: 8px;
  cursor: pointer;
  font-size: 13.5px;
  color: ${({ theme }) => theme.text};
  background: ${({ $highlighted, theme }) => ($highlighted ? theme.sidebarActive : 'transparent')};
  .title {
    flex: 1;
    min-width: 0;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .status {
    display: flex;
    align-items: center;
    gap: 4px;
    font-size: 11px;
    color: ${({ theme }) => theme.success};
  }
  .check {
    color: ${({ theme }) => theme.primary};
  }
`;
const Foot = styled.div`
  padding: 8px 16px;
  font-size: 11.5px;
  color: ${({ theme }) => theme.textSecondary};
  border-top: 1px solid ${({ theme }) => theme.borderLight};
`;
