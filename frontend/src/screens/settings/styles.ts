// The look of the settings page and the account and help pages: a centred column of titled
// groups, each a card of rows.
import styled from 'styled-components';
import { PageColumn, PageHeader, PageScroller } from '../../ui/pageStyles';

export { Page } from '../../ui/pageStyles';

export const Header = styled(PageHeader)`
  max-width: 736px;
  padding: 18px 28px 10px;
  p {
    font-size: 13px;
    color: ${({ theme }) => theme.textSecondary};
    margin-top: 2px;
  }
`;

export const Scroller = styled(PageScroller)`
  padding: 8px 28px 32px;
`;

export const Column = styled(PageColumn)`
  max-width: 680px;
  gap: 20px;
`;

export const Group = styled.section`
  display: flex;
  flex-direction: column;
  gap: 8px;
  > h3 {
    display: flex;
    align-items: center;
    justify-content: space-between;
    font-size: 14px;
    font-weight: 600;
    color: ${({ theme }) => theme.textSecondary};
    padding: 0 4px;
  }
`;

export const Card = styled.div`
  border-radius: 10px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  overflow: hidden;
`;

export const Row = styled.div`
  display: flex;
  align-items: center;
  gap: 12px;
  min-height: 52px;
  padding: 12px 16px;
  & + & {
    border-top: 1px solid ${({ theme }) => theme.border};
  }
  .main {
    flex: 1;
    min-width: 0;
    display: flex;
    flex-direction: column;
    gap: 3px;
  }
  .label {
    font-size: 14px;
    font-weight: 500;
  }
  .desc {
    font-size: 12px;
    color: ${({ theme }) => theme.textSecondary};
    line-height: 1.45;
  }
  .value {
    font-size: 14px;
    color: ${({ theme }) => theme.textSecondary};
    text-align: right;
    word-break: break-all;
  }
`;

/** A row that is one big button (navigation entries, actions). */
export const EntryRow = styled(Row).attrs({ as: 'button', type: 'button' })<{ $danger?: boolean }>`
  width: 100%;
  border: none;
  background: transparent;
  text-align: left;
  font: inherit;
  cursor: pointer;
  color: ${({ theme, $danger }) => ($danger ? theme.error : theme.text)};
  &:hover:not(:disabled) {
    background: ${({ theme }) => theme.surfaceHover};
  }
  &:disabled {
    cursor: default;
    opacity: 0.6;
  }
  .chevron {
    color: ${({ theme }) => theme.textSecondary};
  }
`;

export const IconButton = styled.button`
  display: inline-flex;
  align-items: center;
  justify-content: center;
  gap: 4px;
  padding: 6px;
  border: none;
  border-radius: 6px;
  background: transparent;
  color: ${({ theme }) => theme.textSecondary};
  font-size: 13px;
  cursor: pointer;
  &:hover:not(:disabled) {
    background: ${({ theme }) => theme.surfaceHover};
    color: ${({ theme }) => theme.text};
  }
  &:disabled {
    cursor: default;
    opacity: 0.5;
  }
`;

export const SwitchBox = styled.button<{ $on: boolean }>`
  flex: 0 0 auto;
  position: relative;
  width: 40px;
  height: 22px;
  border-radius: 11px;
  border: none;
  cursor: pointer;
  background: ${({ theme, $on }) => ($on ? theme.primary : theme.border)};
  transition: background 0.15s;
  &::after {
    content: '';
    position: absolute;
    top: 3px;
    left: ${({ $on }) => ($on ? '21px' : '3px')};
    width: 16px;
    height: 16px;
    border-radius: 50%;
    background: #fff;
    transition: left 0.15s;
  }
  &:disabled {
    cursor: default;
    opacity: 0.5;
  }
`;

export const Tiles = styled.div`
  display: grid;
  grid-template-columns: repeat(4, 1fr);
  gap: 10px;
`;

export const Tile = styled.button<{ $chosen: boolean }>`
  height: 56px;
  border-radius: 10px;
  font-size: 14px;
  cursor: pointer;
  color: ${({ theme }) => theme.text};
  border: ${({ theme, $chosen }) => ($chosen ? `2px solid ${theme.primary}` : `1px solid ${theme.border}`)};
  background: ${({ theme, $chosen }) => ($chosen ? `rgba(${theme.primaryRgb}, 0.08)` : theme.surface)};
  &:hover {
    border-color: ${({ theme }) => theme.primary};
  }
`;

export const VoiceList = styled.div`
  display: flex;
  flex-direction: column;
  gap: 4px;
  max-height: 220px;
  overflow-y: auto;
`;

export const VoiceOption = styled.button<{ $chosen: boolean }>`
  display: flex;
  justify-content: space-between;
  gap: 12px;
  padding: 8px 10px;
  border-radius: 8px;
  font-size: 13px;
  text-align: left;
  cursor: pointer;
  color: ${({ theme }) => theme.text};
  border: 1px solid ${({ theme, $chosen }) => ($chosen ? theme.primary : 'transparent')};
  background: ${({ theme, $chosen }) => ($chosen ? `rgba(${theme.primaryRgb}, 0.08)` : 'transparent')};
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
  .lang {
    color: ${({ theme }) => theme.textSecondary};
  }
`;

export const KeyButton = styled.button<{ $recording: boolean }>`
  flex: 0 0 auto;
  min-width: 96px;
  height: 32px;
  padding: 0 12px;
  border-radius: 8px;
  font-family: monospace;
  font-size: 13px;
  cursor: pointer;
  color: ${({ theme, $recording }) => ($recording ? theme.primary : theme.text)};
  border: 1px solid ${({ theme, $recording }) => ($recording ? theme.primary : theme.border)};
  background: ${({ theme }) => theme.background};
`;
