// The pieces both approval dialogs are made of over the modal's backdrop, buttons and Escape
// (ui/modalParts): their panel, title, texts and the command box.
import styled from 'styled-components';

export const Panel = styled.div<{ $min: number; $max: number }>`
  width: clamp(${(p) => p.$min}px, 90vw, ${(p) => p.$max}px);
  max-height: calc(100vh - 48px);
  overflow: auto;
  box-sizing: border-box;
  padding: 22px 24px 18px;
  border-radius: 14px;
  background: ${({ theme }) => theme.surface ?? '#fff'};
  color: ${({ theme }) => theme.text ?? '#222'};
  box-shadow: ${({ theme }) => theme.shadows?.modal ?? '0 20px 50px rgba(0, 0, 0, 0.3)'};
`;

export const Title = styled.h2`
  display: flex;
  align-items: center;
  gap: 10px;
  margin: 0 0 10px;
  font-size: 17px;
  font-weight: 600;
`;

export const Text = styled.p`
  margin: 0 0 12px;
  font-size: 14px;
  line-height: 1.6;
  color: ${({ theme }) => theme.textSecondary ?? '#555'};
`;

export const Code = styled.pre`
  margin: 0 0 12px;
  padding: 10px 12px;
  max-height: 220px;
  overflow: auto;
  border-radius: 8px;
  white-space: pre-wrap;
  word-break: break-all;
  font-family: ui-monospace, 'SFMono-Regular', Menlo, Consolas, 'Liberation Mono', monospace;
  font-size: 13px;
  line-height: 1.5;
  background: ${({ theme }) => theme.surfaceSoft ?? '#f5f5f5'};
  border: 1px solid ${({ theme }) => theme.border ?? '#ddd'};
`;
