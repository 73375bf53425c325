// Form parts of the app's dialogs: a labelled field (label text above its input, text area or
// select) and a button, plain, primary or for a destructive action; and the larger parts of the
// dialogs that ask for the user's name and chat style: the dimmed overlay and its form, a label
// with its required mark, a text input, a grid of choice cards and the dialog's buttons.
import styled, { css } from 'styled-components';
import { Backdrop, Panel } from './dialogStyles';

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
    /* The browser's own parts (the date picker's calendar, a select's arrow) follow the theme. */
    color-scheme: ${({ theme }) => (theme.mode === 'dark' ? 'dark' : 'light')};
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
      color: ${theme.onPrimary};
    `}
  ${({ $kind, theme }) =>
    $kind === 'danger' &&
    css`
      border-color: ${theme.error};
      color: ${theme.error};
    `}
`;

export const DialogOverlay = styled(Backdrop)`
  padding: 16px;
  background: rgba(15, 23, 42, 0.45);
`;

export const DialogForm = styled(Panel).attrs({ as: 'form' })`
  width: 440px;
  max-width: 100%;
  max-height: 100%;
  padding: 24px;
  border-radius: 16px;
  gap: 10px;
`;

export const Label = styled.label`
  font-size: 13px;
  font-weight: 500;
  color: ${({ theme }) => theme.textSecondary};
`;

/** The mark after a required field's label. */
export const Required = styled.span`
  color: ${({ theme }) => theme.error};
`;

/** The look every text input of the app shares; each form sets its inputs' size. */
export const inputLook = css`
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.background};
  color: ${({ theme }) => theme.text};
  font-size: 14px;
  outline: none;
  &:focus {
    border-color: ${({ theme }) => theme.primary};
  }
`;

export const TextInput = styled.input`
  height: 38px;
  padding: 0 12px;
  border-radius: 10px;
  ${inputLook}
`;

/** Two columns of choice cards, one of them chosen (a radio group). */
export const ChoiceGrid = styled.div`
  display: grid;
  grid-template-columns: 1fr 1fr;
  gap: 8px;
`;

/** A choice card: its title in `strong`, its description in `span`. */
export const ChoiceCard = styled.button<{ $chosen: boolean }>`
  display: flex;
  flex-direction: column;
  align-items: flex-start;
  gap: 4px;
  padding: 10px 12px;
  border-radius: 10px;
  text-align: left;
  cursor: pointer;
  border: 1px solid ${({ theme, $chosen }) => ($chosen ? theme.primary : theme.border)};
  background: ${({ theme, $chosen }) => ($chosen ? `rgba(${theme.primaryRgb}, 0.08)` : 'transparent')};
  color: ${({ theme }) => theme.text};
  strong {
    font-size: 14px;
    font-weight: 600;
  }
  span {
    font-size: 12px;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

/** The dialog's closing row of buttons, at its right. */
export const DialogButtons = styled.div`
  display: flex;
  justify-content: flex-end;
  gap: 10px;
  margin-top: 8px;
`;

/** A dialog's larger button; its text centred where the button is stretched. */
export const DialogButton = styled(Button)`
  justify-content: center;
  height: 38px;
  padding: 0 18px;
  border-radius: 10px;
  font-size: 14px;
  font-weight: ${({ $kind }) => ($kind === 'primary' ? 600 : 'normal')};
`;
