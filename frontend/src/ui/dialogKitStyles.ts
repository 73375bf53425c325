// The parts of the app's small modal dialog (dialogKit.tsx): the head with its close mark, a
// hint, labelled fields and the row of buttons.
import styled from 'styled-components';

export { Button, Buttons } from './modalParts';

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
