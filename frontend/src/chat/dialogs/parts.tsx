// What the chat dialogs share: the dimmed overlay that closes on a backdrop click or Escape, a
// panel of a fixed width, and the form pieces.
import type { ReactNode } from 'react';
import styled from 'styled-components';
import { Backdrop, useEscape } from '../approvals/dialogParts';

export { Button, Buttons } from '../approvals/dialogParts';

export function Dialog({
  width,
  className,
  onClose,
  children,
}: {
  width: number;
  className: string;
  onClose: () => void;
  children: ReactNode;
}) {
  useEscape(onClose);
  return (
    <Backdrop className={className} onClick={onClose}>
      <Panel
        role="dialog"
        aria-modal="true"
        style={{ width: `min(${width}px, calc(100vw - 32px))` }}
        onClick={(event) => event.stopPropagation()}
      >
        {children}
      </Panel>
    </Backdrop>
  );
}

const Panel = styled.div`
  max-height: calc(100vh - 48px);
  overflow: auto;
  box-sizing: border-box;
  padding: 20px 22px 18px;
  border-radius: 14px;
  background: ${({ theme }) => theme.surface ?? '#fff'};
  color: ${({ theme }) => theme.text ?? '#222'};
  box-shadow: ${({ theme }) => theme.shadows?.modal ?? '0 20px 50px rgba(0, 0, 0, 0.3)'};
`;

export const Head = styled.div`
  display: flex;
  align-items: center;
  gap: 8px;
  margin-bottom: 12px;
  h2 {
    flex: 1;
    margin: 0;
    font-size: 17px;
    font-weight: 600;
  }
`;

export const CloseX = styled.button`
  border: none;
  background: transparent;
  color: inherit;
  font-size: 20px;
  line-height: 1;
  cursor: pointer;
  opacity: 0.6;
  &:hover {
    opacity: 1;
  }
`;

export const Hint = styled.p`
  margin: 0 0 12px;
  font-size: 13px;
  line-height: 1.6;
  color: ${({ theme }) => theme.textSecondary ?? '#666'};
`;

export const Field = styled.label`
  display: block;
  margin-bottom: 12px;
  font-size: 13px;
  > span {
    display: block;
    margin-bottom: 6px;
    font-weight: 500;
  }
  input,
  textarea,
  select {
    width: 100%;
    box-sizing: border-box;
    padding: 8px 10px;
    border-radius: 8px;
    border: 1px solid ${({ theme }) => theme.border ?? '#ccc'};
    background: ${({ theme }) => theme.surfaceSoft ?? '#fafafa'};
    color: inherit;
    font: inherit;
  }
  textarea {
    resize: vertical;
    line-height: 1.5;
  }
`;
