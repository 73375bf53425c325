// Shared look of the git panel's rows and sections.
import styled from 'styled-components';
import { spinning } from '../widgets';

export { PanelHeader } from '../widgets';

export const ROW_HEIGHT = 22;

export const PanelColumn = styled.div`
  flex: 1;
  min-height: 0;
  display: flex;
  flex-direction: column;
  font-size: 13px;
  ${spinning}
`;

export const Message = styled.div`
  padding: 16px 14px;
  display: flex;
  flex-direction: column;
  align-items: flex-start;
  gap: 10px;
  line-height: 1.5;
  color: ${({ theme }) => theme.textSecondary};
  strong {
    color: ${({ theme }) => theme.text};
    font-weight: 600;
  }
`;

export const PrimaryButton = styled.button`
  padding: 5px 14px;
  border: none;
  border-radius: 6px;
  background: ${({ theme }) => theme.primary};
  color: ${({ theme }) => theme.onPrimary};
  font: inherit;
  font-size: 12px;
  cursor: pointer;
  &:disabled {
    opacity: 0.5;
    cursor: default;
  }
`;

export const SectionHeader = styled.div`
  height: ${ROW_HEIGHT}px;
  display: flex;
  align-items: center;
  gap: 4px;
  padding: 0 6px 0 10px;
  font-size: 11px;
  font-weight: 600;
  color: ${({ theme }) => theme.textSecondary};
  user-select: none;
  .label {
    flex: 1;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
`;

export const FileRow = styled.div`
  height: ${ROW_HEIGHT}px;
  display: flex;
  align-items: center;
  gap: 6px;
  padding: 0 6px 0 18px;
  cursor: pointer;
  white-space: nowrap;
  color: ${({ theme }) => theme.text};
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
  .letter {
    width: 12px;
    flex: none;
    font-family: Consolas, 'Courier New', monospace;
    font-weight: 700;
    text-align: center;
  }
  .name {
    flex: none;
    max-width: 70%;
    overflow: hidden;
    text-overflow: ellipsis;
  }
  .dir {
    flex: 1;
    min-width: 0;
    overflow: hidden;
    text-overflow: ellipsis;
    font-size: 11px;
    color: ${({ theme }) => theme.textSecondary};
  }
  .quick {
    display: none;
    flex: none;
    gap: 2px;
  }
  &:hover .quick {
    display: flex;
  }
`;

export const MiniButton = styled.button`
  width: 20px;
  height: 20px;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  padding: 0;
  border: none;
  border-radius: 4px;
  background: transparent;
  color: ${({ theme }) => theme.textSecondary};
  cursor: pointer;
  &:hover:not(:disabled) {
    background: ${({ theme }) => theme.sidebarActive};
    color: ${({ theme }) => theme.text};
  }
  &:disabled {
    opacity: 0.4;
    cursor: default;
  }
`;

// Comparison and commit tabs
export const View = styled.div`
  flex: 1;
  min-height: 0;
  display: flex;
  flex-direction: column;
`;

export const Head = styled.div`
  flex: none;
  display: flex;
  align-items: center;
  gap: 10px;
  padding: 5px 12px;
  font-size: 12px;
  border-bottom: 1px solid ${({ theme }) => theme.border};
  color: ${({ theme }) => theme.textSecondary};
  strong {
    color: ${({ theme }) => theme.text};
    font-weight: 600;
  }
  .hint {
    color: ${({ theme }) => theme.primary};
  }
  .path {
    margin-left: auto;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
`;

export const Note = styled.div<{ $warn?: boolean }>`
  flex: none;
  padding: 6px 12px;
  font-size: 12px;
  background: ${({ $warn, theme }) => ($warn ? theme.warningLight : 'transparent')};
  color: ${({ theme }) => theme.text};
  border-bottom: 1px solid ${({ theme }) => theme.border};
`;
