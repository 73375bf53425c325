// The look every preview shares: toolbar, body, status bar and loading overlay.
import styled from 'styled-components';
import { spinning } from '../widgets';

export const Frame = styled.div`
  flex: 1;
  min-height: 0;
  display: flex;
  flex-direction: column;
  position: relative;
  background: ${({ theme }) => theme.background};
`;

export const Bar = styled.div`
  height: 36px;
  flex: none;
  display: flex;
  align-items: center;
  gap: 4px;
  padding: 0 8px;
  font-size: 12px;
  border-bottom: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  .name {
    font-weight: 600;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
    max-width: 40%;
  }
  .spacer {
    flex: 1;
  }
  .divider {
    width: 1px;
    height: 18px;
    margin: 0 4px;
    background: ${({ theme }) => theme.border};
  }
  .percent {
    min-width: 48px;
    text-align: center;
    font-variant-numeric: tabular-nums;
  }
  input {
    width: 44px;
    height: 24px;
    text-align: center;
    border: 1px solid ${({ theme }) => theme.border};
    border-radius: 5px;
    background: ${({ theme }) => theme.background};
    color: ${({ theme }) => theme.text};
    font: inherit;
  }
`;

export const Body = styled.div`
  flex: 1;
  min-height: 0;
  overflow: auto;
  position: relative;
`;

export const Status = styled.div`
  height: 24px;
  flex: none;
  display: flex;
  align-items: center;
  gap: 8px;
  padding: 0 10px;
  font-size: 11px;
  border-top: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surfaceSoft};
  color: ${({ theme }) => theme.textSecondary};
  .sep {
    width: 1px;
    height: 12px;
    background: ${({ theme }) => theme.border};
  }
`;

export const Overlay = styled.div`
  position: absolute;
  inset: 36px 0 24px 0;
  display: flex;
  flex-direction: column;
  align-items: center;
  justify-content: center;
  gap: 10px;
  font-size: 13px;
  background: ${({ theme }) => theme.background}cc;
  color: ${({ theme }) => theme.textSecondary};
  z-index: 2;
  ${spinning}
`;
