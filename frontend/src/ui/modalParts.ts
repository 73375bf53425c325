// What every small modal of the app is made of: the dimmed overlay above every other layer of
// the window, the row of buttons and its buttons, and Escape. The approval dialogs, which any
// window may show, are built of these alone; the dialog kit (dialogKit.tsx) adds its panel and
// form parts.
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
