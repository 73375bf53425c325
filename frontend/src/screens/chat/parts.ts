// Pieces the chat page's sidebar, header and switchers share: popups that close on a press
// outside, avatars, badges, the generating pulse and menus.
import { useEffect, type RefObject } from 'react';
import styled, { keyframes } from 'styled-components';

export const badgeText = (count: number) => (count > 99 ? '99+' : String(count));

/** Closes a popup on a mouse press outside `ref`. */
export function useOutsidePress(
  open: boolean,
  close: () => void,
  ...refs: RefObject<HTMLElement>[]
) {
  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (refs.some((r) => r.current?.contains(target))) return;
      close();
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, close]);
}

const pulse = keyframes`
  0%, 100% { opacity: 1; transform: scale(1); }
  50% { opacity: 0.35; transform: scale(0.8); }
`;

export const Avatar = styled.img`
  width: 26px;
  height: 26px;
  border-radius: 50%;
  object-fit: cover;
  flex-shrink: 0;
`;

export const Pulse = styled.span`
  width: 8px;
  height: 8px;
  flex-shrink: 0;
  border-radius: 50%;
  background: ${({ theme }) => theme.success};
  animation: ${pulse} 1.2s ease-in-out infinite;
`;

export const Badge = styled.span`
  min-width: 18px;
  height: 18px;
  padding: 0 5px;
  border-radius: 9px;
  background: ${({ theme }) => theme.error};
  color: #fff;
  font-size: 11px;
  line-height: 18px;
  text-align: center;
  flex-shrink: 0;
`;

export const IconButton = styled.button`
  width: 30px;
  height: 30px;
  flex-shrink: 0;
  border: none;
  border-radius: 8px;
  background: transparent;
  color: ${({ theme }) => theme.textSecondary};
  cursor: pointer;
  font-size: 16px;
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
    color: ${({ theme }) => theme.text};
  }
`;

export const Menu = styled.div`
  position: fixed;
  z-index: 40;
  min-width: 180px;
  padding: 4px;
  border-radius: 10px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  box-shadow: ${({ theme }) => theme.shadows.popup};
`;

export const MenuItem = styled.button`
  display: flex;
  align-items: center;
  gap: 6px;
  width: 100%;
  padding: 8px 10px;
  border: none;
  border-radius: 8px;
  background: transparent;
  color: ${({ theme }) => theme.text};
  font-size: 13px;
  text-align: left;
  cursor: pointer;
  &.danger {
    color: ${({ theme }) => theme.error};
  }
  &:hover:not(:disabled) {
    background: ${({ theme }) => theme.surfaceHover};
  }
  &:disabled {
    opacity: 0.5;
    cursor: default;
  }
`;
