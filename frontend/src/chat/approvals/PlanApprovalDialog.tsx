// Consent to a plan: its summary and numbered steps, "start" or "reject plan".
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import type { PlanStep } from '../model/types';
import { Backdrop, Button, Buttons, useEscape } from '../../ui/modalParts';
import { Panel, Text, Title } from './dialogParts';

const Heading = styled.h3`
  margin: 4px 0 8px;
  font-size: 14px;
  font-weight: 600;
`;

const Steps = styled.ol`
  margin: 0;
  padding: 8px 12px 8px 34px;
  max-height: 260px;
  overflow-y: auto;
  border-radius: 8px;
  font-size: 14px;
  line-height: 1.6;
  background: ${({ theme }) => theme.surfaceSoft ?? '#f7f7f7'};
  border: 1px solid ${({ theme }) => theme.border ?? '#ddd'};
`;

export interface PlanApprovalDialogProps {
  steps: readonly PlanStep[];
  summary?: string;
  onAnswer: (approved: boolean) => void;
}

export function PlanApprovalDialog({ steps, summary, onAnswer }: PlanApprovalDialogProps) {
  const { t } = useTranslation();
  const reject = () => onAnswer(false);
  useEscape(reject);
  return (
    <Backdrop
      data-testid="plan-approval-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) reject();
      }}
    >
      <Panel $min={440} $max={560} role="dialog" aria-modal="true" aria-labelledby="plan-title">
        <Title id="plan-title">{t('planApproval.title')}</Title>
        {summary && <Text>{summary}</Text>}
        <Heading>{t('planApproval.steps')}</Heading>
        <Steps data-testid="plan-steps">
          {steps.map((s, i) => (
            <li key={i}>{s.step}</li>
          ))}
        </Steps>
        <Buttons>
          <Button $kind="danger" onClick={reject}>
            {t('planApproval.reject')}
          </Button>
          <Button $kind="primary" autoFocus onClick={() => onAnswer(true)}>
            {t('planApproval.start')}
          </Button>
        </Buttons>
      </Panel>
    </Backdrop>
  );
}
