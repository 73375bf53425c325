// Styles of the requirement board drawer and its form.
import styled, { css, keyframes } from 'styled-components';
import { Backdrop as DialogBackdrop, Panel } from '../../../ui/dialogStyles';
import { IconButton } from '../../../ui/pageStyles';

const spin = keyframes`to { transform: rotate(360deg); }`;
const slide = keyframes`from { transform: translateX(24px); opacity: 0; } to { transform: none; opacity: 1; }`;

export const Backdrop = styled.div`
  position: fixed;
  inset: 0;
  z-index: 940;
  background: rgba(0, 0, 0, 0.28);
`;

export const Drawer = styled.aside`
  position: fixed;
  top: 0;
  right: 0;
  bottom: 0;
  z-index: 941;
  width: min(420px, 92vw);
  display: flex;
  flex-direction: column;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  box-shadow: ${({ theme }) => theme.shadows.modal};
  animation: ${slide} 0.18s ease-out;
`;

export const DrawerHead = styled.div`
  display: flex;
  align-items: center;
  justify-content: space-between;
  padding: 16px 16px 8px 20px;
  h2 {
    margin: 0;
    font-size: 17px;
    font-weight: 600;
  }
`;

export const Icon = styled(IconButton)`
  width: 26px;
  height: 26px;
  border-radius: 6px;
`;

export const Tabs = styled.div`
  display: flex;
  gap: 4px;
  padding: 0 20px;
  border-bottom: 1px solid ${({ theme }) => theme.border};
`;

export const Tab = styled.button<{ $active: boolean }>`
  padding: 8px 10px;
  border: none;
  border-bottom: 2px solid ${({ $active, theme }) => ($active ? theme.primary : 'transparent')};
  background: none;
  color: ${({ $active, theme }) => ($active ? theme.primary : theme.textSecondary)};
  font-size: 14px;
  font-weight: ${({ $active }) => ($active ? 600 : 400)};
  cursor: pointer;
  .count {
    margin-left: 6px;
    padding: 0 6px;
    border-radius: 8px;
    font-size: 12px;
    background: ${({ theme }) => theme.surfaceHover};
  }
`;

export const Toolbar = styled.div`
  display: flex;
  align-items: center;
  justify-content: space-between;
  padding: 10px 20px;
  font-size: 13px;
  color: ${({ theme }) => theme.textSecondary};
`;

export { Button } from '../../../ui/formStyles';

export const Body = styled.div`
  flex: 1;
  min-height: 0;
  overflow-y: auto;
  padding: 4px 16px 20px;
  display: flex;
  flex-direction: column;
  gap: 8px;
`;

export const Empty = styled.div`
  display: flex;
  flex-direction: column;
  align-items: center;
  gap: 8px;
  padding: 48px 16px;
  text-align: center;
  font-size: 13px;
  line-height: 1.5;
  color: ${({ theme }) => theme.textSecondary};
  strong {
    font-size: 14px;
    color: ${({ theme }) => theme.text};
  }
`;

export const Item = styled.div<{ $highlight: boolean }>`
  padding: 10px 12px;
  border-radius: 10px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.background};
  display: flex;
  flex-direction: column;
  gap: 6px;
  ${({ $highlight, theme }) =>
    $highlight &&
    css`
      border-color: ${theme.primary};
      box-shadow: 0 0 0 2px rgba(${theme.primaryRgb}, 0.25);
    `}
`;

export const ItemHead = styled.div`
  display: flex;
  align-items: center;
  gap: 6px;
  .spacer {
    width: 26px;
    flex-shrink: 0;
  }
  .title {
    flex: 1;
    min-width: 0;
    font-size: 14px;
    font-weight: 500;
    overflow-wrap: anywhere;
  }
  .hidden-count {
    color: ${({ theme }) => theme.textSecondary};
    font-weight: 400;
  }
  .defect-icon {
    flex-shrink: 0;
    color: ${({ theme }) => theme.error};
  }
`;

export const Badge = styled.span`
  flex-shrink: 0;
  padding: 1px 8px;
  border-radius: 9px;
  font-size: 12px;
  background: ${({ theme }) => theme.surfaceHover};
  color: ${({ theme }) => theme.textSecondary};
`;

export const Counts = styled.div`
  display: flex;
  gap: 14px;
  padding-left: 32px;
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
`;

export const Muted = styled.div`
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
`;

export const TextButton = styled.button`
  align-self: flex-start;
  padding: 0;
  border: none;
  background: none;
  font-size: 12px;
  color: ${({ theme }) => theme.primary};
  cursor: pointer;
`;

export const Description = styled.div`
  padding: 8px 10px;
  border-radius: 8px;
  background: ${({ theme }) => theme.surfaceSoft};
  font-size: 13px;
  line-height: 1.5;
  white-space: pre-wrap;
  overflow-wrap: anywhere;
`;

export const TaskList = styled.ul`
  margin: 0;
  padding-left: 20px;
  font-size: 13px;
  line-height: 1.6;
`;

export const AttachmentRow = styled.div`
  display: flex;
  flex-wrap: wrap;
  gap: 6px;
`;

export const Spinner = styled.span`
  display: inline-block;
  width: 14px;
  height: 14px;
  border-radius: 50%;
  border: 2px solid ${({ theme }) => theme.border};
  border-top-color: ${({ theme }) => theme.primary};
  animation: ${spin} 0.8s linear infinite;
`;

export const Thumb = styled.button`
  width: 48px;
  height: 48px;
  padding: 0;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  border-radius: 8px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surfaceSoft};
  overflow: hidden;
  cursor: pointer;
  img {
    width: 100%;
    height: 100%;
    object-fit: cover;
  }
`;

export const Chip = styled.button`
  display: inline-flex;
  align-items: center;
  gap: 5px;
  max-width: 220px;
  height: 26px;
  padding: 0 10px;
  border-radius: 13px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surfaceSoft};
  color: ${({ theme }) => theme.text};
  font-size: 12px;
  cursor: pointer;
  .name {
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .size {
    flex-shrink: 0;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

export const FormBackdrop = styled(DialogBackdrop)`
  z-index: 960;
  background: rgba(0, 0, 0, 0.35);
`;

export const Form = styled(Panel)`
  width: min(520px, 92vw);
  max-height: 90vh;
  padding: 20px 22px;
  gap: 12px;
`;

export const FormHead = styled.div`
  display: flex;
  align-items: center;
  justify-content: space-between;
  h3 {
    margin: 0;
    font-size: 16px;
    font-weight: 600;
  }
`;

export { Field } from '../../../ui/formStyles';

export const Pair = styled.div`
  display: flex;
  gap: 12px;
`;

export const BoxHead = styled.div`
  display: flex;
  justify-content: space-between;
  font-size: 13px;
  color: ${({ theme }) => theme.textSecondary};
`;

export const DropZone = styled.button`
  display: flex;
  flex-direction: column;
  align-items: center;
  gap: 4px;
  padding: 14px;
  border-radius: 10px;
  border: 1px dashed ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surfaceSoft};
  color: ${({ theme }) => theme.text};
  font-size: 13px;
  cursor: pointer;
  .hint {
    font-size: 12px;
    color: ${({ theme }) => theme.textSecondary};
  }
  &:hover {
    border-color: ${({ theme }) => theme.primary};
  }
`;

export const Entry = styled.div<{ $error: boolean }>`
  position: relative;
  display: inline-flex;
  align-items: center;
  border-radius: 10px;
  outline: ${({ $error, theme }) => ($error ? `2px solid ${theme.error}` : 'none')};
  .uploading {
    position: absolute;
    inset: 0;
    margin: auto;
  }
  .remove {
    position: absolute;
    top: -6px;
    right: -6px;
    width: 16px;
    height: 16px;
    padding: 0;
    display: inline-flex;
    align-items: center;
    justify-content: center;
    border: none;
    border-radius: 50%;
    background: rgba(0, 0, 0, 0.55);
    color: #fff;
    cursor: pointer;
  }
`;

export const ErrorLine = styled.div`
  font-size: 12px;
  color: ${({ theme }) => theme.error};
`;

export const FormActions = styled.div`
  display: flex;
  justify-content: flex-end;
  gap: 8px;
`;
