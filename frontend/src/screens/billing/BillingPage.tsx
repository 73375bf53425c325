// The credits records screen (/billing): the balance, and the usage and top-up records page by
// page. Each list numbers its loads, so an answer that a newer load of the same list has
// overtaken is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import styled from 'styled-components';
import { Inbox, Lock } from 'lucide-react';
import { asQuotaInfo, quotaApi, type QuotaInfo } from '../../gateway';
import { createLogger } from '../../logging';
import { BackButton } from '../../ui/pageKit';
import { Button, Card, CenterNote, Column, Header, Page, Scroller } from '../../ui/pageKitStyles';
import {
  PAGE_SIZE,
  emptyList,
  formatRecordTime,
  hasMore,
  isRefusal,
  readPage,
  tokenCount,
  type ConsumeLogItem,
  type RechargeLogItem,
  type RecordList,
} from './records';

const log = createLogger('Billing');

type Tab = 'consume' | 'recharge';

const FETCH = {
  consume: quotaApi.getConsumeLogs,
  recharge: quotaApi.getRechargeLogs,
};

export function BillingPage() {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const [quota, setQuota] = useState<QuotaInfo | null>(null);
  const [tab, setTab] = useState<Tab>('consume');
  const [consume, setConsume] = useState<RecordList<ConsumeLogItem>>(emptyList);
  const [recharge, setRecharge] = useState<RecordList<RechargeLogItem>>(emptyList);
  const loads = useRef({ consume: 0, recharge: 0 });
  const lists = useRef({ consume, recharge });
  lists.current = { consume, recharge };
  const alive = useRef(true);

  const loadQuota = useCallback(async () => {
    try {
      const info = asQuotaInfo((await quotaApi.getQuota())?.data);
      if (info && alive.current) setQuota(info);
    } catch (error) {
      log.error('加载配额失败:', error);
    }
  }, []);

  const loadList = useCallback(async (which: Tab, more: boolean) => {
    const setList = (which === 'consume' ? setConsume : setRecharge) as (
      update: (old: RecordList<unknown>) => RecordList<unknown>,
    ) => void;
    const before = lists.current[which] as RecordList<unknown>;
    const page = more ? before.page + 1 : 1;
    const load = ++loads.current[which];
    const current = () => alive.current && load === loads.current[which];
    setList((old) => ({ ...old, loading: true, initError: false, forbidden: false }));
    try {
      const answer = await FETCH[which]({ page, pageSize: PAGE_SIZE });
      if (!current()) return;
      if (answer === undefined && which === 'recharge') {
        setList((old) => ({ ...old, loading: false, forbidden: true }));
        return;
      }
      const data = answer?.success ? readPage(answer.data) : null;
      if (!data) throw new Error('not a page of records');
      setList((old) => ({
        ...old,
        items: more ? [...old.items, ...data.items] : data.items,
        page: data.page,
        totalPages: data.totalPages,
        loading: false,
      }));
    } catch (error) {
      if (!current()) return;
      log.error(`加载${which === 'consume' ? '消费' : '充值'}记录失败:`, error);
      setList((old) => ({
        ...old,
        loading: false,
        initError: !more || old.items.length === 0,
        forbidden: which === 'recharge' && isRefusal(error),
      }));
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    void loadQuota();
    void loadList('consume', false);
    return () => {
      alive.current = false;
    };
  }, [loadQuota, loadList]);

  const guest = quota?.scope === 'guest';

  const switchTab = (next: Tab) => {
    setTab(next);
    const list = lists.current[next];
    if (next === 'recharge' && list.page === 0 && !list.loading) void loadList('recharge', false);
  };

  const retry = () => {
    void loadQuota();
    void loadList(guest ? 'consume' : tab, false);
  };

  const shownTab: Tab = guest ? 'consume' : tab;
  const list: RecordList<ConsumeLogItem | RechargeLogItem> =
    shownTab === 'consume' ? consume : recharge;
  const language = i18n.language;

  let body;
  if (shownTab === 'recharge' && recharge.forbidden) {
    body = (
      <CenterNote data-testid="records-guest">
        <Lock size={28} />
        <span>{t('billing.rechargeGuest')}</span>
      </CenterNote>
    );
  } else if (list.initError) {
    body = (
      <CenterNote data-testid="records-error">
        <span>{t('billing.loadFailed')}</span>
        <Button type="button" onClick={retry}>
          {t('billing.retry')}
        </Button>
      </CenterNote>
    );
  } else if (list.items.length === 0) {
    body = list.loading ? (
      <CenterNote role="status">{t('billing.loading')}</CenterNote>
    ) : (
      <CenterNote data-testid="records-empty">
        <Inbox size={32} />
        <span>{t(shownTab === 'consume' ? 'billing.consumeEmpty' : 'billing.rechargeEmpty')}</span>
      </CenterNote>
    );
  } else {
    body = (
      <>
        <Records data-testid="records">
          {shownTab === 'consume'
            ? consume.items.map((item) => (
                <UsageRow key={item.id} item={item} language={language} />
              ))
            : recharge.items.map((item) => (
                <TopUpRow key={item.id} item={item} language={language} />
              ))}
        </Records>
        {hasMore(list) && (
          <MoreButton
            type="button"
            data-testid="load-more"
            disabled={list.loading}
            onClick={() => void loadList(shownTab, true)}
          >
            {list.loading ? t('billing.loading') : t('billing.loadMore')}
          </MoreButton>
        )}
      </>
    );
  }

  return (
    <Page data-screen="billing">
      <Header>
        <BackButton label={t('common.back')} onClick={() => navigate(-1)} />
        <h1>{t('billing.title')}</h1>
      </Header>
      <Scroller>
        <Column>
          {quota && (
            <Balance data-testid="balance">
              <div className="total">
                <span>{t('billing.totalBalance')}</span>
                <strong>{quota.totalRemainingCreditsDisplay}</strong>
              </div>
              <dl>
                <div>
                  <dt>{t('billing.freeTier')}</dt>
                  <dd>{quota.freeTier?.remainingCreditsDisplay ?? '—'}</dd>
                </div>
                {!guest && (
                  <div data-testid="paid-row">
                    <dt>{t('billing.paidTier')}</dt>
                    <dd>{quota.paidTier?.remainingCreditsDisplay ?? '0.00'}</dd>
                  </div>
                )}
                <div>
                  <dt>{t('billing.period')}</dt>
                  <dd>{quota.periodMonth ?? ''}</dd>
                </div>
              </dl>
            </Balance>
          )}
          <Tabs role="tablist">
            <button
              type="button"
              role="tab"
              aria-selected={shownTab === 'consume'}
              onClick={() => switchTab('consume')}
            >
              {t('billing.tabConsume')}
            </button>
            {!guest && (
              <button
                type="button"
                role="tab"
                aria-selected={shownTab === 'recharge'}
                onClick={() => switchTab('recharge')}
              >
                {t('billing.tabRecharge')}
              </button>
            )}
          </Tabs>
          {body}
        </Column>
      </Scroller>
    </Page>
  );
}

export default BillingPage;

function UsageRow({ item, language }: { item: ConsumeLogItem; language: string }) {
  const { t } = useTranslation();
  return (
    <Row data-testid="usage-row">
      <div className="main">
        <strong>{item.modelName}</strong>
        <span className="time">{formatRecordTime(item.createdAt, language)}</span>
        <div className="tags">
          <span>{t(item.stream ? 'billing.streamChat' : 'billing.singleInvoke')}</span>
          <span>
            {t(
              item.usageSource === 'estimated' ? 'billing.usageEstimated' : 'billing.usageUpstream',
            )}
          </span>
          <span>{t('billing.tokens', { n: tokenCount(item.tokens) })}</span>
        </div>
      </div>
      <div className="figures">
        <strong className="minus">-{item.chargedCreditsDisplay}</strong>
        <span>{t('billing.consumed')}</span>
        <span>
          {t('billing.balanceAfter', { balance: item.balanceAfterCreditsDisplay ?? '—' })}
        </span>
      </div>
    </Row>
  );
}

function TopUpRow({ item, language }: { item: RechargeLogItem; language: string }) {
  return (
    <Row data-testid="topup-row">
      <div className="main">
        <strong>{item.productName}</strong>
        <span className="time">{formatRecordTime(item.createdAt, language)}</span>
        <div className="tags">
          {item.channel ? <span>{item.channel}</span> : null}
          {item.status ? <span>{item.status}</span> : null}
        </div>
      </div>
      <div className="figures">
        <strong className="plus">+{item.grantedCreditsDisplay}</strong>
        <span>{item.amountDisplay}</span>
      </div>
    </Row>
  );
}

const Balance = styled(Card)`
  padding: 18px 20px;
  display: flex;
  align-items: center;
  gap: 24px;
  flex-wrap: wrap;
  background: ${({ theme }) => theme.primaryGradient};
  color: ${({ theme }) => theme.onPrimary};
  border: none;
  .total {
    flex: 1;
    min-width: 160px;
    display: flex;
    flex-direction: column;
    gap: 6px;
    span {
      font-size: 13px;
      opacity: 0.85;
    }
    strong {
      font-size: 30px;
      font-weight: 700;
      letter-spacing: 0.5px;
    }
  }
  dl {
    margin: 0;
    display: flex;
    gap: 24px;
    flex-wrap: wrap;
  }
  dt {
    font-size: 12px;
    opacity: 0.85;
  }
  dd {
    margin: 4px 0 0;
    font-size: 16px;
    font-weight: 600;
  }
`;

const Tabs = styled.div`
  display: flex;
  gap: 4px;
  border-bottom: 1px solid ${({ theme }) => theme.border};
  button {
    padding: 8px 14px;
    border: none;
    border-bottom: 2px solid transparent;
    margin-bottom: -1px;
    background: none;
    color: ${({ theme }) => theme.textSecondary};
    font-size: 14px;
    cursor: pointer;
  }
  button[aria-selected='true'] {
    color: ${({ theme }) => theme.primary};
    border-bottom-color: ${({ theme }) => theme.primary};
    font-weight: 600;
  }
`;

const Records = styled.div`
  display: flex;
  flex-direction: column;
  gap: 8px;
`;

const Row = styled(Card)`
  display: flex;
  align-items: center;
  gap: 16px;
  padding: 12px 16px;
  .main {
    flex: 1;
    min-width: 0;
    display: flex;
    flex-direction: column;
    gap: 4px;
    strong {
      font-size: 14px;
      font-weight: 600;
    }
  }
  .time {
    font-size: 12px;
    color: ${({ theme }) => theme.textSecondary};
  }
  .tags {
    display: flex;
    flex-wrap: wrap;
    gap: 6px;
    span {
      padding: 1px 8px;
      border-radius: 10px;
      font-size: 11.5px;
      color: ${({ theme }) => theme.textSecondary};
      background: ${({ theme }) => theme.surfaceSoft};
      border: 1px solid ${({ theme }) => theme.borderLight};
    }
  }
  .figures {
    flex: 0 0 auto;
    display: flex;
    flex-direction: column;
    align-items: flex-end;
    gap: 3px;
    font-size: 12px;
    color: ${({ theme }) => theme.textSecondary};
    strong {
      font-size: 16px;
      color: ${({ theme }) => theme.text};
    }
    .plus {
      color: ${({ theme }) => theme.success};
    }
  }
`;

const MoreButton = styled(Button)`
  align-self: center;
  margin-top: 4px;
`;
