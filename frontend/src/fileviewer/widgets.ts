// Small shared pieces of the page's look.
import styled, { css, keyframes } from 'styled-components';

/** The activity bar's width; the splitter measures the sidebar from it. */
export const ACTIVITY_WIDTH = 48;

export const ToolButton = styled.button<{ $on?: boolean }>`
  height: 28px;
  min-width: 28px;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  gap: 6px;
  padding: 0 6px;
  border: none;
  border-radius: 6px;
  background: ${({ $on, theme }) => ($on ? theme.sidebarActive : 'transparent')};
  color: ${({ theme }) => theme.text};
  font: inherit;
  font-size: 12px;
  cursor: pointer;
  &:hover:not(:disabled) {
    background: ${({ theme }) => theme.surfaceHover};
  }
  &:disabled {
    opacity: 0.4;
    cursor: default;
  }
`;

/** A centred column for empty states and placeholders. */
export const Centered = styled.div`
  flex: 1;
  display: flex;
  flex-direction: column;
  align-items: center;
  justify-content: center;
  gap: 10px;
  padding: 24px;
  text-align: center;
  color: ${({ theme }) => theme.textSecondary};
  h2,
  h3 {
    color: ${({ theme }) => theme.text};
    font-size: 16px;
    font-weight: 600;
  }
`;

const spin = keyframes`to { transform: rotate(360deg); }`;

/** Turns an element with the class "spin" (a loading icon) for ever. */
export const spinning = css`
  .spin {
    animation: ${spin} 0.8s linear infinite;
  }
`;

/** The header line of a side view. */
export const PanelHeader = styled.div`
  height: 34px;
  flex: none;
  display: flex;
  align-items: center;
  padding: 0 6px 0 12px;
  font-size: 11px;
  font-weight: 600;
  letter-spacing: 0.04em;
  text-transform: uppercase;
  color: ${({ theme }) => theme.textSecondary};
  span {
    flex: 1;
  }
`;
