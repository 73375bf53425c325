// Styles of the note board and its cards.
import styled, { css } from 'styled-components';

export { Page } from '../../ui/pageStyles';

export const Header = styled.header`
  display: flex;
  align-items: center;
  justify-content: space-between;
  padding: 16px 24px 10px;
  h1 {
    margin: 0;
    font-size: 20px;
    font-weight: 600;
  }
`;

export const NewButton = styled.button`
  display: inline-flex;
  align-items: center;
  gap: 6px;
  height: 32px;
  padding: 0 14px;
  border: none;
  border-radius: 8px;
  background: ${({ theme }) => theme.primary};
  color: ${({ theme }) => theme.onPrimary};
  font-size: 13px;
  cursor: pointer;
  &:hover {
    background: ${({ theme }) => theme.primaryHover};
  }
`;

export const Board = styled.div`
  position: relative;
  flex: 1;
  min-height: 0;
  margin: 0 16px 16px;
  overflow: hidden;
  border-radius: 12px;
  background: ${({ theme }) => theme.surfaceSoft};
  border: 1px dashed ${({ theme }) => theme.border};
`;

export const Centre = styled.div`
  position: absolute;
  inset: 0;
  display: flex;
  flex-direction: column;
  align-items: center;
  justify-content: center;
  gap: 10px;
  color: ${({ theme }) => theme.textSecondary};
  font-size: 14px;
  pointer-events: none;
`;

export const Note = styled.div<{ $dark: boolean }>`
  position: absolute;
  display: flex;
  flex-direction: column;
  border-radius: 10px;
  box-shadow: 0 6px 18px rgba(0, 0, 0, ${({ $dark }) => ($dark ? 0.35 : 0.12)});
  border: 1px solid ${({ $dark }) => ($dark ? 'rgba(255, 255, 255, 0.08)' : 'rgba(0, 0, 0, 0.06)')};
  color: ${({ $dark }) => ($dark ? '#ece9dc' : '#3c3826')};
  overflow: hidden;
  user-select: none;
`;

export const Bar = styled.div`
  display: flex;
  align-items: center;
  gap: 5px;
  height: 28px;
  padding: 0 6px 0 8px;
  cursor: grab;
  touch-action: none;
  background: rgba(0, 0, 0, 0.04);
  &:active {
    cursor: grabbing;
  }
  .grow {
    flex: 1;
  }
`;

export const Swatch = styled.button`
  width: 12px;
  height: 12px;
  padding: 0;
  border-radius: 50%;
  border: 1px solid rgba(0, 0, 0, 0.18);
  cursor: pointer;
  &[aria-pressed='true'] {
    box-shadow: 0 0 0 2px currentColor;
  }
`;

export const BarButton = styled.button`
  display: inline-flex;
  align-items: center;
  gap: 4px;
  padding: 2px 4px;
  border: none;
  border-radius: 5px;
  background: transparent;
  color: inherit;
  opacity: 0.7;
  font-size: 12px;
  cursor: pointer;
  &:hover {
    opacity: 1;
    background: rgba(0, 0, 0, 0.06);
  }
`;

const textBox = css`
  flex: 1;
  min-height: 0;
  padding: 8px 12px;
  font-size: 14px;
  line-height: 1.5;
`;

export const Text = styled.div<{ $empty: boolean }>`
  ${textBox};
  overflow-y: auto;
  white-space: pre-wrap;
  overflow-wrap: anywhere;
  cursor: text;
  user-select: text;
  opacity: ${({ $empty }) => ($empty ? 0.45 : 1)};
`;

export const Editor = styled.textarea`
  ${textBox};
  border: none;
  outline: none;
  resize: none;
  background: rgba(255, 255, 255, 0.25);
  color: inherit;
  font-family: inherit;
`;

export const Files = styled.div`
  display: flex;
  flex-wrap: wrap;
  gap: 6px;
  padding: 0 12px 4px;
`;

export const File = styled.div`
  position: relative;
  img {
    width: 40px;
    height: 40px;
    object-fit: cover;
    border-radius: 6px;
    cursor: pointer;
    display: block;
  }
  .chip {
    display: inline-flex;
    align-items: center;
    gap: 4px;
    max-width: 140px;
    height: 24px;
    padding: 0 8px;
    border: none;
    border-radius: 12px;
    background: rgba(0, 0, 0, 0.07);
    color: inherit;
    font-size: 12px;
    cursor: pointer;
    span {
      overflow: hidden;
      text-overflow: ellipsis;
      white-space: nowrap;
    }
  }
  .remove {
    position: absolute;
    top: -5px;
    right: -5px;
    width: 16px;
    height: 16px;
    padding: 0;
    display: none;
    align-items: center;
    justify-content: center;
    border: none;
    border-radius: 50%;
    background: rgba(0, 0, 0, 0.55);
    color: #fff;
    cursor: pointer;
  }
  &:hover .remove {
    display: inline-flex;
  }
`;

export const Footer = styled.div`
  display: flex;
  padding: 2px 8px 6px;
`;

export const Corner = styled.div`
  position: absolute;
  right: 0;
  bottom: 0;
  width: 14px;
  height: 14px;
  cursor: nwse-resize;
  touch-action: none;
  background: linear-gradient(135deg, transparent 50%, rgba(0, 0, 0, 0.18) 50%);
`;
