// The credits line above a system-mode chat: the balance (a click opens the records) and the
// button that opens the purchase dialog.
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import styled from 'styled-components';
import { Coins } from 'lucide-react';
import type { QuotaInfo } from '../../../gateway';

export function QuotaBar({ quota, onBuy }: { quota: QuotaInfo; onBuy: () => void }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <Bar className="quota-bar" data-testid="quota-bar">
      <button
        type="button"
        className="figures"
        title={t('chat.quota.recordsTip')}
        onClick={() => navigate('/billing')}
      >
        <Coins size={15} aria-hidden />
        <strong data-testid="quota-total">{quota.totalRemainingCreditsDisplay}</strong>
        <span data-testid="quota-free">
          {t('chat.quota.free')} {quota.freeTier?.remainingCreditsDisplay ?? '—'}
        </span>
        {quota.scope === 'user' && (
          <span data-testid="quota-paid">
            {t('chat.quota.paid')} {quota.paidTier?.remainingCreditsDisplay ?? '0.00'}
          </span>
        )}
      </button>
      <button type="button" className="buy" data-testid="quota-buy" onClick={onBuy}>
        {t('chat.purchase.buyNow')}
      </button>
    </Bar>
  );
}

const Bar = styled.div`
  flex: 0 0 auto;
  display: flex;
  align-items: center;
  justify-content: flex-end;
  gap: 8px;
  padding: 6px 16px;
  border-bottom: 1px solid ${({ theme }) => theme.borderLight};
  font-size: 12.5px;
  .figures {
    display: inline-flex;
    align-items: center;
    gap: 8px;
    padding: 3px 10px;
    border-radius: 14px;
    border: 1px solid ${({ theme }) => theme.border};
    background: ${({ theme }) => theme.surface};
    color: ${({ theme }) => theme.textSecondary};
    font-size: 12.5px;
    cursor: pointer;
    svg {
      color: ${({ theme }) => theme.warning};
    }
    strong {
      color: ${({ theme }) => theme.text};
      font-weight: 600;
    }
    &:hover {
      border-color: ${({ theme }) => theme.primary};
    }
  }
  .buy {
    padding: 3px 12px;
    border-radius: 14px;
    border: none;
    background: ${({ theme }) => theme.primaryGradient};
    color: ${({ theme }) => theme.onPrimary};
    font-size: 12.5px;
    cursor: pointer;
    &:hover {
      filter: brightness(1.08);
    }
  }
`;
