// The two layers of a modal dialog: the dimmed backdrop that centres it and the dialog's panel,
// a column of its parts that scrolls when the window is short. A screen's dialog may set its
// own layer, dimness, width and spacing over these.
import styled from 'styled-components';

export const Backdrop = styled.div`
  position: fixed;
  inset: 0;
  z-index: 900;
  display: flex;
  align-items: center;
  justify-content: center;
  background: rgba(0, 0, 0, 0.4);
`;

export const Panel = styled.div`
  width: min(480px, 92vw);
  max-height: 88vh;
  overflow-y: auto;
  padding: 22px 24px;
  border-radius: 14px;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  box-shadow: ${({ theme }) => theme.shadows.modal};
  display: flex;
  flex-direction: column;
  gap: 14px;
`;
