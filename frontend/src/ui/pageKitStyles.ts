// The page kit's look, shared by the list screens (skills, skill hub, custom install, models,
// billing, settings): the page frame, buttons, cards and small text styles.
import styled, { css, keyframes } from 'styled-components';
import { LoaderCircle } from 'lucide-react';
import { PageColumn, PageHeader, PageScroller } from './pageStyles';

export { Page } from './pageStyles';

export const Header = styled(PageHeader)`
  max-width: 936px;
  padding: 18px 28px 14px;
  h1 {
    flex: 1;
    min-width: 0;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
`;

export const Scroller = styled(PageScroller)`
  padding: 4px 28px 28px;
`;

export const Column = styled(PageColumn)`
  max-width: 880px;
  gap: 12px;
`;

export const Button = styled.button<{ $variant?: 'primary' | 'danger' | 'plain' }>`
  flex: 0 0 auto;
  height: 32px;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  gap: 6px;
  padding: 0 14px;
  border-radius: 8px;
  font-size: 13px;
  white-space: nowrap;
  cursor: pointer;
  border: 1px solid transparent;
  ${({ $variant = 'plain', theme }) =>
    $variant === 'primary'
      ? css`
          background: ${theme.primary};
          color: ${theme.onPrimary};
          &:hover:not(:disabled) {
            filter: brightness(1.08);
          }
        `
      : $variant === 'danger'
        ? css`
            background: transparent;
            color: ${theme.error};
            border-color: rgba(${theme.errorRgb}, 0.4);
            &:hover:not(:disabled) {
              background: ${theme.errorLight};
            }
          `
        : css`
            background: ${theme.surface};
            color: ${theme.text};
            border-color: ${theme.border};
            &:hover:not(:disabled) {
              border-color: ${theme.primary};
              color: ${theme.primary};
            }
          `}
  &:disabled {
    opacity: 0.6;
    cursor: default;
  }
`;

const spin = keyframes`to { transform: rotate(360deg); }`;

export const Spinner = styled(LoaderCircle).attrs({ size: 14, 'aria-hidden': true })`
  animation: ${spin} 0.8s linear infinite;
`;

export const Card = styled.div`
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.border};
  border-radius: 12px;
  box-shadow: ${({ theme }) => theme.shadows.card};
`;

export const Muted = styled.div`
  font-size: 13px;
  color: ${({ theme }) => theme.textSecondary};
`;

export const CenterNote = styled.div`
  padding: 48px 16px;
  display: flex;
  flex-direction: column;
  align-items: center;
  gap: 8px;
  text-align: center;
  color: ${({ theme }) => theme.textSecondary};
  font-size: 14px;
  strong {
    color: ${({ theme }) => theme.text};
    font-size: 15px;
    font-weight: 600;
  }
`;

export const Figures = styled.div`
  display: flex;
  align-items: center;
  flex-wrap: wrap;
  gap: 14px;
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
  span {
    display: inline-flex;
    align-items: center;
    gap: 4px;
  }
  svg.star {
    color: #f59e0b;
    fill: #f59e0b;
  }
`;

/** A clickable list row: icon, the main column, actions at the right. */
export const Row = styled(Card)`
  display: flex;
  align-items: center;
  gap: 14px;
  padding: 14px 16px;
  cursor: pointer;
  &:hover,
  &:focus-visible {
    border-color: ${({ theme }) => theme.primary};
    outline: none;
  }
`;

export const RowMain = styled.div`
  flex: 1;
  min-width: 0;
  display: flex;
  flex-direction: column;
  gap: 5px;
  strong {
    font-size: 15px;
    font-weight: 600;
  }
`;

/** One line of secondary text, cut with an ellipsis. */
export const RowDescription = styled.div`
  font-size: 13px;
  color: ${({ theme }) => theme.textSecondary};
  overflow: hidden;
  text-overflow: ellipsis;
  white-space: nowrap;
`;

/** A skill's text as written (line breaks kept), scrolling when long. */
export const ContentBox = styled.pre<{ $maxHeight: number }>`
  margin: 0;
  padding: 12px 14px;
  max-height: ${(p) => p.$maxHeight}px;
  overflow: auto;
  border-radius: 8px;
  background: ${({ theme }) => theme.surfaceSoft};
  border: 1px solid ${({ theme }) => theme.borderLight};
  font-family: ui-monospace, SFMono-Regular, Menlo, Consolas, monospace;
  font-size: 12.5px;
  line-height: 1.55;
  white-space: pre-wrap;
  word-break: break-word;
`;
