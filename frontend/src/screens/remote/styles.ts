import styled, { css } from 'styled-components';
import type { RdSessionState } from './session';

const BADGE: Record<RdSessionState, string> = {
  idle: '#3a4256',
  requesting: '#3a4256',
  signaling: '#3a4256',
  connecting: '#3a4256',
  active: '#1f6f43',
  error: '#7a2e2e',
};

export const Page = styled.div`
  display: flex;
  flex-direction: column;
  height: 100%;
  min-height: 0;
  background: #000;
`;

export const Header = styled.div`
  display: flex;
  align-items: center;
  gap: 10px;
  flex-shrink: 0;
  height: 44px;
  padding: 0 12px;
  background: #161a22;
  border-bottom: 1px solid #262c38;
  color: #e6e9ef;
  min-width: 0;
`;

export const Title = styled.h2`
  margin: 0;
  font-size: 15px;
  font-weight: 600;
  white-space: nowrap;
`;

export const Badge = styled.span<{ $state: RdSessionState }>`
  flex-shrink: 0;
  padding: 2px 8px;
  border-radius: 10px;
  font-size: 12px;
  line-height: 18px;
  color: #fff;
  background: ${(p) => BADGE[p.$state]};
  white-space: nowrap;
`;

export const Stats = styled.span`
  max-width: 55%;
  min-width: 0;
  overflow: hidden;
  text-overflow: ellipsis;
  white-space: nowrap;
  font-family: ui-monospace, 'SFMono-Regular', Menlo, Consolas, monospace;
  font-size: 11px;
  color: #9aa3b5;
`;

export const Spacer = styled.span`
  flex: 1;
`;

export const Button = styled.button<{ $primary?: boolean }>`
  flex-shrink: 0;
  display: inline-flex;
  align-items: center;
  gap: 6px;
  height: 28px;
  padding: 0 12px;
  border-radius: 6px;
  border: 1px solid ${(p) => (p.$primary ? '#3b6fd8' : '#3a4256')};
  background: ${(p) => (p.$primary ? '#2f5fc4' : '#232938')};
  color: #fff;
  font-size: 13px;
  cursor: pointer;
  white-space: nowrap;
  &:hover:not(:disabled) {
    background: ${(p) => (p.$primary ? '#3b6fd8' : '#2d3446')};
  }
  &:disabled {
    cursor: not-allowed;
    opacity: 0.55;
  }
`;

export const Picture = styled.div<{ $fallback: boolean }>`
  position: relative;
  flex: 1;
  min-height: 0;
  background: #000;
  overflow: hidden;
  ${(p) =>
    p.$fallback &&
    css`
      position: fixed;
      inset: 0;
      z-index: 10000;
    `}
`;

export const Canvas = styled.canvas<{ $shown: boolean }>`
  display: ${(p) => (p.$shown ? 'block' : 'none')};
  width: 100%;
  height: 100%;
  object-fit: contain;
  outline: none;
  touch-action: none;
  user-select: none;
`;

export const FallbackExit = styled.button`
  position: absolute;
  top: 10px;
  right: 10px;
  z-index: 1;
  padding: 4px 10px;
  border-radius: 6px;
  border: 1px solid #3a4256;
  background: rgba(22, 26, 34, 0.8);
  color: #fff;
  font-size: 12px;
  cursor: pointer;
`;

const centred = css`
  position: absolute;
  top: 50%;
  left: 50%;
  transform: translate(-50%, -50%);
`;

export const Hint = styled.div<{ $error: boolean }>`
  ${centred};
  max-width: 80%;
  text-align: center;
  font-size: 14px;
  line-height: 1.6;
  color: ${(p) => (p.$error ? '#f09a9a' : '#9aa3b5')};
`;

export const Card = styled.div`
  ${centred};
  width: 360px;
  max-width: calc(100% - 32px);
  padding: 18px 20px;
  border-radius: 10px;
  background: #1b202b;
  border: 1px solid #2c3342;
  color: #e6e9ef;
  box-shadow: 0 8px 28px rgba(0, 0, 0, 0.45);
`;

export const CardTitle = styled.div`
  font-size: 15px;
  font-weight: 600;
`;

export const CardMessage = styled.div`
  margin-top: 6px;
  font-size: 13px;
  color: #9aa3b5;
  word-break: break-word;
`;

export const Bar = styled.div`
  margin-top: 14px;
  height: 6px;
  border-radius: 3px;
  background: #2c3342;
  overflow: hidden;
`;

export const BarFill = styled.div`
  height: 100%;
  background: #3b82f6;
  transition: width 0.2s ease;
`;

export const CardLine = styled.div`
  display: flex;
  justify-content: space-between;
  margin-top: 8px;
  font-size: 12px;
  color: #9aa3b5;
  font-variant-numeric: tabular-nums;
`;
