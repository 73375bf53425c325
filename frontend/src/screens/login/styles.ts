// The login screen's look: a gradient page, a 42 px title bar and a centred card.
import styled, { css } from 'styled-components';
import { inputLook } from '../../ui/formStyles';

export const Page = styled.div`
  position: relative;
  height: 100%;
  display: flex;
  flex-direction: column;
  background: ${({ theme }) =>
    theme.mode === 'dark'
      ? 'linear-gradient(135deg, #0b0b14 0%, #1a1530 55%, #0f1a2b 100%)'
      : 'linear-gradient(135deg, #eef2ff 0%, #f5f3ff 45%, #e0f2fe 100%)'};
  color: ${({ theme }) => theme.text};
`;

export const TopBar = styled.div`
  height: 42px;
  flex: 0 0 42px;
  display: flex;
  align-items: center;
  justify-content: space-between;
  padding: 0 0 0 16px;
  user-select: none;
  -webkit-user-select: none;
`;

export const TopTitle = styled.div`
  font-size: 13px;
  font-weight: 600;
  color: ${({ theme }) => theme.textSecondary};
`;

export const TopActions = styled.div`
  display: flex;
  align-items: center;
  height: 100%;
`;

export const WindowButton = styled.button<{ $danger?: boolean }>`
  width: 46px;
  height: 42px;
  border: none;
  background: transparent;
  color: ${({ theme }) => theme.textSecondary};
  display: inline-flex;
  align-items: center;
  justify-content: center;
  cursor: pointer;
  &:hover {
    background: ${({ $danger, theme }) => ($danger ? '#e81123' : theme.titleBarHover)};
    color: ${({ $danger, theme }) => ($danger ? '#fff' : theme.text)};
  }
`;

export const MenuAnchor = styled.div`
  position: relative;
  margin-right: 6px;
`;

export const MenuButton = styled.button`
  height: 30px;
  max-width: 260px;
  display: inline-flex;
  align-items: center;
  gap: 6px;
  padding: 0 10px;
  border-radius: 8px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  font-size: 12px;
  cursor: pointer;
  span.label {
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  &:hover {
    border-color: ${({ theme }) => theme.primary};
  }
`;

export const Menu = styled.div`
  position: absolute;
  top: 36px;
  right: 0;
  width: 300px;
  max-height: calc(100vh - 60px);
  overflow-y: auto;
  padding: 6px;
  border-radius: 10px;
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.border};
  box-shadow: 0 12px 32px rgba(0, 0, 0, 0.16);
  z-index: 50;
`;

export const MenuSection = styled.div`
  padding: 8px 10px 4px;
  font-size: 11px;
  font-weight: 600;
  letter-spacing: 0.02em;
  color: ${({ theme }) => theme.textSecondary};
`;

export const MenuItem = styled.div<{ $warning?: boolean; $disabled?: boolean }>`
  display: flex;
  align-items: center;
  gap: 8px;
  min-height: 32px;
  padding: 4px 10px;
  border-radius: 6px;
  font-size: 13px;
  cursor: pointer;
  color: ${({ $warning, theme }) => ($warning ? theme.warning : theme.text)};
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
  .grow {
    flex: 1;
    min-width: 0;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .check {
    width: 16px;
    flex: 0 0 16px;
    color: ${({ theme }) => theme.primary};
  }
  ${({ $disabled }) =>
    $disabled &&
    css`
      cursor: default;
      opacity: 0.5;
    `}
`;

export const MenuNote = styled.div`
  padding: 4px 10px 6px;
  font-size: 12px;
  line-height: 1.4;
  color: ${({ theme }) => theme.textSecondary};
`;

export const MenuDivider = styled.div`
  height: 1px;
  margin: 6px 4px;
  background: ${({ theme }) => theme.borderLight};
`;

export const SmallButton = styled.button`
  border: none;
  background: transparent;
  color: ${({ theme }) => theme.error};
  font-size: 12px;
  padding: 2px 6px;
  border-radius: 4px;
  cursor: pointer;
  &:hover {
    background: ${({ theme }) => theme.errorLight};
  }
`;

export const Dot = styled.span<{ $online: boolean }>`
  width: 8px;
  height: 8px;
  flex: 0 0 8px;
  border-radius: 50%;
  background: ${({ $online }) => ($online ? '#22c55e' : '#9ca3af')};
`;

export const Center = styled.div`
  flex: 1;
  display: flex;
  align-items: center;
  justify-content: center;
  padding: 24px;
  overflow-y: auto;
`;

export const Card = styled.form`
  width: 100%;
  max-width: 400px;
  padding: 36px 32px 28px;
  border-radius: 16px;
  background: ${({ theme }) => theme.surface};
  box-shadow: 0 20px 48px rgba(${({ theme }) => theme.shadowRgb}, 0.12);
  display: flex;
  flex-direction: column;
  gap: 14px;
  h1 {
    font-size: 22px;
    font-weight: 700;
    text-align: center;
    margin-bottom: 8px;
  }
`;

export const ErrorBox = styled.div`
  padding: 10px 12px;
  border-radius: 8px;
  font-size: 13px;
  line-height: 1.45;
  color: ${({ theme }) => theme.error};
  background: ${({ theme }) => theme.errorLight};
  word-break: break-word;
`;

export const Input = styled.input`
  height: 42px;
  padding: 0 14px;
  border-radius: 8px;
  ${inputLook}
  &:focus {
    box-shadow: 0 0 0 3px rgba(${({ theme }) => theme.primaryRgb}, 0.15);
  }
  &:disabled {
    opacity: 0.6;
  }
`;

export const PrimaryButton = styled.button`
  height: 42px;
  border: none;
  border-radius: 8px;
  background: ${({ theme }) => theme.primaryGradient};
  color: ${({ theme }) => theme.onPrimary};
  font-size: 15px;
  font-weight: 600;
  cursor: pointer;
  &:hover:not(:disabled) {
    filter: brightness(1.05);
  }
  &:disabled {
    opacity: 0.6;
    cursor: default;
  }
`;

export const LinkRow = styled.div`
  text-align: center;
  font-size: 13px;
  a {
    color: ${({ theme }) => theme.primary};
    text-decoration: none;
    cursor: pointer;
  }
  a:hover {
    text-decoration: underline;
  }
`;

export const Backdrop = styled.div`
  position: fixed;
  inset: 0;
  background: rgba(0, 0, 0, 0.4);
  display: flex;
  align-items: center;
  justify-content: center;
  z-index: 100;
`;

export const Panel = styled.div`
  width: 420px;
  max-width: calc(100vw - 32px);
  padding: 24px;
  border-radius: 14px;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  box-shadow: 0 16px 40px rgba(0, 0, 0, 0.2);
  display: flex;
  flex-direction: column;
  gap: 14px;
  h2 {
    font-size: 17px;
    font-weight: 600;
  }
  p {
    font-size: 14px;
    line-height: 1.5;
    color: ${({ theme }) => theme.textSecondary};
  }
  label {
    display: flex;
    flex-direction: column;
    gap: 6px;
    font-size: 13px;
    color: ${({ theme }) => theme.textSecondary};
  }
  a {
    color: ${({ theme }) => theme.primary};
    font-size: 13px;
  }
`;

export const PanelActions = styled.div`
  display: flex;
  justify-content: flex-end;
  gap: 8px;
  margin-top: 4px;
`;

export const SecondaryButton = styled.button`
  height: 34px;
  padding: 0 16px;
  border-radius: 8px;
  border: 1px solid ${({ theme }) => theme.border};
  background: transparent;
  color: ${({ theme }) => theme.text};
  font-size: 13px;
  cursor: pointer;
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;

export const ConfirmButton = styled(SecondaryButton)`
  border: none;
  background: ${({ theme }) => theme.primary};
  color: ${({ theme }) => theme.onPrimary};
  &:hover:not(:disabled) {
    background: ${({ theme }) => theme.primaryHover};
  }
  &:disabled {
    opacity: 0.5;
    cursor: default;
  }
`;

export const TargetRow = styled.button<{ $chosen: boolean }>`
  display: flex;
  align-items: center;
  gap: 10px;
  width: 100%;
  padding: 10px 12px;
  border-radius: 8px;
  text-align: left;
  border: 1px solid ${({ $chosen, theme }) => ($chosen ? theme.primary : theme.border)};
  background: ${({ $chosen, theme }) =>
    $chosen ? `rgba(${theme.primaryRgb}, 0.08)` : 'transparent'};
  color: ${({ theme }) => theme.text};
  cursor: pointer;
  &:disabled {
    cursor: not-allowed;
    opacity: 0.55;
  }
  .text {
    flex: 1;
    min-width: 0;
    display: flex;
    flex-direction: column;
    gap: 2px;
  }
  .name {
    font-size: 14px;
    font-weight: 500;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .line {
    font-size: 12px;
    color: ${({ theme }) => theme.textSecondary};
  }
  .check {
    color: ${({ theme }) => theme.primary};
  }
`;
