// Form parts of the app's dialogs: a labelled field (label text above its input, text area or
// select) and a button, plain, primary or for a destructive action.
import styled, { css } from 'styled-components';

export const Field = styled.label`
  flex: 1;
  display: flex;
  flex-direction: column;
  gap: 6px;
  font-size: 13px;
  color: ${({ theme }) => theme.textSecondary};
  input:not([type='radio']):not([type='checkbox']),
  textarea,
  select {
    font: inherit;
    font-size: 14px;
    padding: 8px 10px;
    border-radius: 8px;
    border: 1px solid ${({ theme }) => theme.border};
    background: ${({ theme }) => theme.background};
    color: ${({ theme }) => theme.text};
    outline: none;
    &:focus {
      border-color: ${({ theme }) => theme.primary};
    }
  }
  textarea {
    resize: vertical;
  }
`;

export const Button = styled.button<{ $kind?: 'primary' | 'danger' | 'plain' }>`
  display: inline-flex;
  align-items: center;
  gap: 5px;
  height: 30px;
  padding: 0 14px;
  border-radius: 8px;
  font-size: 13px;
  cursor: pointer;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  &:disabled {
    opacity: 0.55;
    cursor: default;
  }
  ${({ $kind, theme }) =>
    $kind === 'primary' &&
    css`
      border-color: ${theme.primary};
      background: ${theme.primary};
      color: #fff;
    `}
  ${({ $kind, theme }) =>
    $kind === 'danger' &&
    css`
      border-color: ${theme.error};
      color: ${theme.error};
    `}
`;
