// The pieces both approval dialogs are made of: backdrop, panel, texts, buttons, Escape.
import { useEffect } from 'react';
import styled from 'styled-components';

export const Backdrop = styled.div`
  position: fixed;
  inset: 0;
  z-index: 20000;
  display: flex;
  align-items: center;
  justify-content: center;
  background: rgba(0, 0, 0, 0.45);
`;

export const Panel = styled.div<{ $min: number; $max: number }>`
  width: clamp(${(p) => p.$min}px, 90vw, ${(p) => p.$max}px);
  max-height: calc(100vh - 48px);
  overflow: auto;
  box-sizing: border-box;
  padding: 22px 24px 18px;
  border-radius: 14px;
  background: ${({ theme }) => theme.surface ?? '#fff'};
  color: ${({ theme }) => theme.text ?? '#222'};
  box-shadow: ${({ theme }) => theme.shadows?.modal ?? '0 20px 50px rgba(0, 0, 0, 0.3)'};
`;

export const Title = styled.h2`
  display: flex;
  align-items: center;
  gap: 10px;
  margin: 0 0 10px;
  font-size: 17px;
  font-weight: 600;
`;

export const Text = styled.p`
  margin: 0 0 12px;
  font-size: 14px;
  line-height: 1.6;
  color: ${({ theme }) => theme.textSecondary ?? '#555'};
`;

export const Code = styled.pre`
  margin: 0 0 12px;
  padding: 10px 12px;
  max-height: 220px;
  overflow: auto;
  border-radius: 8px;
  white-space: pre-wrap;
  word-break: break-all;
  font-family: ui-monospace, 'SFMono-Regular', Menlo, Consolas, 'Liberation Mono', monospace;
  font-size: 13px;
  line-height: 1.5;
  background: ${({ theme }) => theme.surfaceSoft ?? '#f5f5f5'};
  border: 1px solid ${({ theme }) => theme.border ?? '#ddd'};
`;

export const Buttons = styled.div`
  display: flex;
  justify-content: flex-end;
  gap: 10px;
  margin-top: 16px;
`;

export const Button = styled.button<{ $kind: 'secondary' | 'danger' | 'primary' }>`
  min-width: 88px;
  padding: 8px 16px;
  border-radius: 8px;
  font-size: 14px;
  cursor: pointer;
  border: 1px solid
    ${({ $kind, theme }) => ($kind === 'secondary' ? (theme.border ?? '#ccc') : 'transparent')};
  color: ${({ $kind, theme }) =>
    $kind === 'secondary'
      ? (theme.text ?? '#222')
      : $kind === 'primary'
        ? (theme.onPrimary ?? '#fff')
        : '#fff'};
  background: ${({ $kind, theme }) =>
    $kind === 'danger'
      ? (theme.error ?? '#e5484d')
      : $kind === 'primary'
        ? (theme.primary ?? '#6366f1')
        : (theme.surface ?? '#fff')};
  &:hover:not(:disabled) {
    filter: brightness(0.95);
  }
  &:focus-visible {
    outline: 2px solid ${({ theme }) => theme.primary ?? '#6366f1'};
    outline-offset: 2px;
  }
  &:disabled {
    opacity: 0.45;
    cursor: not-allowed;
  }
`;

/** Escape answers like the backdrop. */
export function useEscape(onEscape: () => void): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onEscape();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onEscape]);
}
