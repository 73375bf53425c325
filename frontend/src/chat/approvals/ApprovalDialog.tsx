// The dangerous-command dialog: the command in a monospace box, the gateway's message below it.
// A click on the backdrop rejects.
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { approvalDiag } from '../../logging';
import { Backdrop, Button, Buttons, useEscape } from '../../ui/modalParts';
import { Code, Panel, Text, Title } from './dialogParts';

const Warning = styled.span`
  display: inline-flex;
  width: 28px;
  height: 28px;
  align-items: center;
  justify-content: center;
  border-radius: 50%;
  font-size: 16px;
  color: ${({ theme }) => theme.warning ?? '#f59e0b'};
  background: ${({ theme }) => theme.warningLight ?? 'rgba(245, 158, 11, 0.15)'};
`;

export interface ApprovalDialogProps {
  command: string;
  errorMessage: string;
  onAnswer: (approved: boolean) => void;
}

export function ApprovalDialog({ command, errorMessage, onAnswer }: ApprovalDialogProps) {
  const { t } = useTranslation();
  const reject = () => onAnswer(false);
  useEscape(reject);
  return (
    <Backdrop
      data-testid="approval-backdrop"
      onClick={(event) => {
        if (event.target !== event.currentTarget) return;
        approvalDiag('dlg-overlay-click');
        reject();
      }}
    >
      <Panel $min={420} $max={520} role="dialog" aria-modal="true" aria-labelledby="approval-title">
        <Title id="approval-title">
          <Warning aria-hidden="true">⚠</Warning>
          {t('approval.dangerousCommand')}
        </Title>
        <Text>{t('approval.confirmWarning')}</Text>
        {command && <Code data-testid="approval-command">{command}</Code>}
        {errorMessage && <Text data-testid="approval-message">{errorMessage}</Text>}
        <Buttons>
          <Button
            $kind="secondary"
            onClick={() => {
              approvalDiag('dlg-btn-reject');
              reject();
            }}
          >
            {t('common.reject')}
          </Button>
          <Button
            $kind="danger"
            autoFocus
            onClick={() => {
              approvalDiag('dlg-btn-approve');
              onAnswer(true);
            }}
          >
            {t('common.approve')}
          </Button>
        </Buttons>
      </Panel>
    </Backdrop>
  );
}
