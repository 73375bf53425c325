// The app's small modal dialog: a panel of a fixed width over the dimmed overlay, closed by a
// click on the overlay or by Escape. Its parts are in dialogKitStyles.ts.
import type { ReactNode } from 'react';
import styled from 'styled-components';
import { Backdrop, useEscape } from './modalParts';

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
