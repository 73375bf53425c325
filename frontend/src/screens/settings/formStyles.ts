// Forms of the account pages.
import styled from 'styled-components';
import { inputLook } from '../../ui/formStyles';

export const Form = styled.form`
  display: flex;
  flex-direction: column;
  gap: 14px;
  padding: 20px;
  border-radius: 10px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  label {
    display: flex;
    flex-direction: column;
    gap: 6px;
    font-size: 13px;
    font-weight: 500;
    color: ${({ theme }) => theme.textSecondary};
  }
  input[type='password'] {
    height: 38px;
    padding: 0 12px;
    border-radius: 8px;
    ${inputLook}
  }
  input:disabled {
    opacity: 0.6;
  }
`;

export const Message = styled.p<{ $kind: 'error' | 'success' }>`
  font-size: 13px;
  padding: 8px 12px;
  border-radius: 8px;
  color: ${({ theme, $kind }) => ($kind === 'error' ? theme.error : theme.success)};
  background: ${({ theme, $kind }) => ($kind === 'error' ? theme.errorLight : theme.successLight)};
`;

export const Submit = styled.button<{ $danger?: boolean }>`
  height: 40px;
  border: none;
  border-radius: 8px;
  font-size: 14px;
  font-weight: 600;
  color: ${({ theme, $danger }) => ($danger ? '#fff' : theme.onPrimary)};
  cursor: pointer;
  background: ${({ theme, $danger }) => ($danger ? theme.error : theme.primary)};
  &:disabled {
    opacity: 0.55;
    cursor: default;
  }
`;

export const Warning = styled.div`
  display: flex;
  gap: 12px;
  padding: 16px;
  border-radius: 10px;
  color: ${({ theme }) => theme.error};
  background: ${({ theme }) => theme.errorLight};
  border: 1px solid rgba(${({ theme }) => theme.errorRgb}, 0.35);
  strong {
    display: block;
    margin-bottom: 4px;
  }
  p,
  li {
    font-size: 13px;
    line-height: 1.6;
    color: ${({ theme }) => theme.text};
  }
  ul {
    margin: 6px 0 0 18px;
  }
`;
