// The square icon button of the title bar.
import styled from 'styled-components';

export const TitleButton = styled.button<{ $active?: boolean; $danger?: boolean }>`
  display: inline-flex;
  align-items: center;
  justify-content: center;
  width: 34px;
  height: 30px;
  border: none;
  border-radius: 6px;
  cursor: pointer;
  color: ${(p) => (p.$active ? p.theme.primary : p.theme.textSecondary)};
  background: ${(p) => (p.$active ? p.theme.sidebarActive : 'transparent')};
  transition:
    background 0.15s,
    color 0.15s;
  &:hover {
    color: ${(p) => (p.$danger ? '#fff' : p.theme.text)};
    background: ${(p) => (p.$danger ? '#e5484d' : p.theme.titleBarHover)};
  }
`;
