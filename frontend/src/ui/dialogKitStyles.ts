// The look of the app's small modal dialog (dialogKit.tsx): the dimmed overlay above every other
// layer of the window, the head with its close mark, a hint, labelled fields and the row of
// buttons.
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

export const Head = styled.div`
  display: flex;
  align-items: center;
  gap: 8px;
  margin-bottom: 12px;
  h2 {
    flex: 1;
    margin: 0;
    font-size: 17px;
    font-weight: 600;
  }
`;

export const CloseX = styled.button`
  border: none;
  background: transparent;
  color: inherit;
  font-size: 20px;
  line-height: 1;
  cursor: pointer;
  opacity: 0.6;
  &:hover {
    opacity: 1;
  }
`;

export const Hint = styled.p`
  margin: 0 0 12px;
  font-size: 13px;
  line-height: 1.6;
  color: ${({ theme }) => theme.textSecondary ?? '#666'};
`;

export const Field = styled.label`
  display: block;
  margin-bottom: 12px;
  font-size: 13px;
  > span {
    display: block;
    margin-bottom: 6px;
    font-weight: 500;
  }
  input,
  textarea,
  select {
    width: 100%;
    box-sizing: border-box;
    padding: 8px 10px;
    border-radius: 8px;
    border: 1px solid ${({ theme }) => theme.border ?? '#ccc'};
    background: ${({ theme }) => theme.surfaceSoft ?? '#fafafa'};
    color: inherit;
    font: inherit;
  }
  textarea {
    resize: vertical;
    line-height: 1.5;
  }
`;
