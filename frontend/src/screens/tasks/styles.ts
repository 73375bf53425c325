// Styles of the tasks screen and its two dialogs.
import styled, { css } from 'styled-components';
import { Panel } from '../../ui/dialogStyles';

export { IconButton, Page } from '../../ui/pageStyles';

export const Header = styled.header`
  display: flex;
  align-items: center;
  gap: 10px;
  padding: 18px 28px 8px;
  h1 {
    margin: 0;
    font-size: 20px;
    font-weight: 600;
  }
`;

export const Filters = styled.div`
  display: flex;
  gap: 8px;
  flex-wrap: wrap;
  padding: 8px 28px 12px;
`;

export const FilterButton = styled.button<{ $active: boolean }>`
  height: 30px;
  padding: 0 14px;
  border-radius: 15px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.textSecondary};
  font-size: 13px;
  cursor: pointer;
  .count {
    margin-left: 6px;
    opacity: 0.8;
  }
  ${({ $active, theme }) =>
    $active &&
    css`
      border-color: ${theme.primary};
      background: ${theme.primary};
      color: ${theme.onPrimary};
    `}
`;

export const List = styled.div`
  flex: 1;
  min-height: 0;
  overflow-y: auto;
  padding: 4px 28px 28px;
  display: flex;
  flex-direction: column;
  gap: 12px;
`;

export const Centre = styled.div`
  flex: 1;
  display: flex;
  flex-direction: column;
  align-items: center;
  justify-content: center;
  gap: 8px;
  padding: 60px 0;
  color: ${({ theme }) => theme.textSecondary};
  font-size: 14px;
  h2 {
    margin: 6px 0 0;
    font-size: 16px;
    font-weight: 600;
    color: ${({ theme }) => theme.text};
  }
`;

export const Card = styled.article`
  padding: 16px 18px;
  border-radius: 12px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  box-shadow: ${({ theme }) => theme.shadows.card};
  display: flex;
  flex-direction: column;
  gap: 8px;
`;

export const CardTop = styled.div`
  display: flex;
  align-items: center;
  gap: 10px;
  h3 {
    margin: 0;
    flex: 1;
    min-width: 0;
    font-size: 15px;
    font-weight: 600;
    overflow-wrap: anywhere;
  }
`;

export const Status = styled.span<{ $colour: string }>`
  flex-shrink: 0;
  padding: 2px 10px;
  border-radius: 10px;
  font-size: 12px;
  color: ${({ $colour }) => $colour};
  border: 1px solid ${({ $colour }) => $colour};
`;

export const Description = styled.p`
  margin: 0;
  font-size: 13px;
  line-height: 1.5;
  color: ${({ theme }) => theme.textSecondary};
  white-space: pre-wrap;
  overflow-wrap: anywhere;
`;

export const Meta = styled.div`
  display: flex;
  flex-wrap: wrap;
  align-items: center;
  gap: 6px 16px;
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
  .when {
    display: inline-flex;
    align-items: center;
    gap: 4px;
  }
`;

export const Link = styled.button`
  padding: 0;
  border: none;
  background: none;
  color: ${({ theme }) => theme.primary};
  font-size: 12px;
  cursor: pointer;
  &:hover {
    text-decoration: underline;
  }
`;

export const Actions = styled.div`
  display: flex;
  justify-content: flex-end;
  gap: 8px;
`;

export { Button } from '../../ui/formStyles';

export { Backdrop } from '../../ui/dialogStyles';

export const Dialog = styled(Panel)<{ $width?: number }>`
  width: min(${({ $width }) => $width ?? 480}px, 92vw);
  h2 {
    margin: 0;
    font-size: 17px;
    font-weight: 600;
  }
  p {
    margin: 0;
    font-size: 14px;
    line-height: 1.5;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

export { Field } from '../../ui/formStyles';

export const Repeat = styled.div`
  display: flex;
  flex-wrap: wrap;
  gap: 4px 14px;
  padding: 8px 10px;
  border-radius: 8px;
  border: 1px dashed ${({ theme }) => theme.border};
  font-size: 14px;
  color: ${({ theme }) => theme.text};
`;

export const Radios = styled.div`
  display: flex;
  gap: 18px;
  font-size: 14px;
  color: ${({ theme }) => theme.text};
  label {
    display: inline-flex;
    align-items: center;
    gap: 6px;
    cursor: pointer;
  }
`;
