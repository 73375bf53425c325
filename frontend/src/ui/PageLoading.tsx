// What a page shows while its code is still on the way: a spinner, and the text it is given.
import styled, { keyframes } from 'styled-components';

const spin = keyframes`to { transform: rotate(360deg); }`;

export const PageLoading = styled.div`
  height: 100%;
  display: flex;
  align-items: center;
  justify-content: center;
  gap: 10px;
  font-size: 14px;
  color: ${({ theme }) => theme.textSecondary};
  background: ${({ theme }) => theme.background};
  &::before {
    content: '';
    width: 18px;
    height: 18px;
    border-radius: 50%;
    border: 2px solid ${({ theme }) => theme.border};
    border-top-color: ${({ theme }) => theme.primary};
    animation: ${spin} 0.8s linear infinite;
  }
`;
