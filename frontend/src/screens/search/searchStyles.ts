// The search screen's look: a header with the box, then a centred column of results.
import styled, { keyframes } from 'styled-components';
import { LoaderCircle } from 'lucide-react';

export const Page = styled.div`
  height: 100%;
  display: flex;
  flex-direction: column;
  background: ${({ theme }) => theme.background};
  color: ${({ theme }) => theme.text};
`;

export const Header = styled.header`
  flex: none;
  display: flex;
  align-items: center;
  gap: 10px;
  padding: 14px 20px;
  border-bottom: 1px solid ${({ theme }) => theme.borderLight};
`;

export const Back = styled.button`
  width: 34px;
  height: 34px;
  flex: none;
  display: flex;
  align-items: center;
  justify-content: center;
  border: none;
  border-radius: 8px;
  background: transparent;
  color: ${({ theme }) => theme.text};
  cursor: pointer;
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;

export const Box = styled.label`
  flex: 1;
  max-width: 720px;
  height: 38px;
  display: flex;
  align-items: center;
  gap: 8px;
  padding: 0 12px;
  border-radius: 10px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.textSecondary};
  &:focus-within {
    border-color: ${({ theme }) => theme.primary};
  }
  input {
    flex: 1;
    min-width: 0;
    height: 100%;
    border: none;
    outline: none;
    background: transparent;
    font-size: 14px;
    color: ${({ theme }) => theme.text};
  }
`;

export const Body = styled.div`
  flex: 1;
  overflow-y: auto;
  padding: 16px 20px 32px;
`;

export const Note = styled.div`
  padding: 64px 16px;
  text-align: center;
  font-size: 14px;
  color: ${({ theme }) => theme.textSecondary};
`;

const spin = keyframes`to { transform: rotate(360deg); }`;

export const Spinner = styled(LoaderCircle)`
  color: ${({ theme }) => theme.primary};
  animation: ${spin} 0.9s linear infinite;
`;

export const Progress = styled.div`
  max-width: 360px;
  margin: 56px auto 0;
  display: flex;
  flex-direction: column;
  align-items: center;
  gap: 12px;
  font-size: 14px;
  color: ${({ theme }) => theme.textSecondary};
`;

export const Line = styled.div`
  display: flex;
  align-items: center;
  gap: 8px;
`;

export const Track = styled.div`
  width: 100%;
  height: 3px;
  border-radius: 2px;
  overflow: hidden;
  background: rgba(${({ theme }) => theme.primaryRgb}, 0.12);
`;

export const Fill = styled.div`
  height: 100%;
  background: ${({ theme }) => theme.primary};
  transition: width 0.2s ease;
`;

export const Results = styled.ul`
  max-width: 760px;
  margin: 0 auto;
  padding: 0;
  list-style: none;
  display: flex;
  flex-direction: column;
  gap: 10px;
`;

export const Result = styled.button`
  width: 100%;
  display: flex;
  flex-direction: column;
  gap: 6px;
  padding: 12px 14px;
  border-radius: 12px;
  text-align: left;
  font: inherit;
  cursor: pointer;
  color: ${({ theme }) => theme.text};
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.borderLight};
  box-shadow: ${({ theme }) => theme.shadows.card};
  &:hover {
    border-color: ${({ theme }) => theme.primary};
  }
`;

export const ResultHead = styled.div`
  display: flex;
  align-items: center;
  gap: 6px;
  min-width: 0;
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
`;

export const SessionTitle = styled.span`
  font-weight: 600;
  color: ${({ theme }) => theme.text};
  overflow: hidden;
  text-overflow: ellipsis;
  white-space: nowrap;
`;

export const Divider = styled.span`
  opacity: 0.6;
`;

export const AgentName = styled.span`
  overflow: hidden;
  text-overflow: ellipsis;
  white-space: nowrap;
`;

export const Snippet = styled.div`
  font-size: 14px;
  line-height: 1.6;
  white-space: pre-wrap;
  overflow-wrap: anywhere;
`;

export const Match = styled.mark`
  background: transparent;
  color: ${({ theme }) => theme.primary};
  font-weight: 600;
`;
