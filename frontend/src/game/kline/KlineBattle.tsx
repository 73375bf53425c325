// The K-line duel: the player and a bot trade the same generated price series for 60 rounds.
// The series load with the view; until then the chart says it is loading and nothing can be
// pressed.
import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { invokeCommand } from '../../platform';
import { sendToGateway, type LlmConfig } from '../llm';
import { Button, Page } from '../views/parts';
import { createKlineBot } from './bot';
import { createDuel, type Duel, type DuelView } from './duel';
import {
  ROUNDS,
  freshAccount,
  lastVisible,
  outcome,
  returnPercent,
  signedPercent,
  totalAsset,
  visibleCandles,
} from './game';
import { BOT_COLOUR, FALL, KlineChart, PLAYER_COLOUR, RISE } from './KlineChart';
import type { Account, Action, BotMode, PriceSeries } from './types';

export interface KlineBattleProps {
  mode: BotMode;
  llmConfig?: LlmConfig;
  onExit: () => void;
}

const Header = styled.header`
  display: flex;
  align-items: center;
  gap: 12px;
  padding: 10px 20px;
  border-bottom: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  h1 {
    font-size: 17px;
    font-weight: 600;
    white-space: nowrap;
  }
  .spacer {
    flex: 1;
  }
`;

const Badge = styled.span<{ $colour?: string }>`
  padding: 2px 8px;
  border-radius: 999px;
  font-size: 12px;
  font-weight: 500;
  white-space: nowrap;
  color: ${({ $colour, theme }) => $colour ?? theme.primary};
  background: ${({ $colour }) => ($colour ? `${$colour}1f` : 'rgba(99, 102, 241, 0.12)')};
  border: 1px solid ${({ $colour }) => ($colour ? `${$colour}55` : 'rgba(99, 102, 241, 0.3)')};
`;

const Layout = styled.main`
  flex: 1;
  display: grid;
  grid-template-columns: minmax(0, 1fr) 280px;
  gap: 16px;
  padding: 16px 20px 20px;
  align-items: start;
  @media (max-width: 820px) {
    grid-template-columns: minmax(0, 1fr);
  }
`;

const Panel = styled.section`
  border-radius: 12px;
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.border};
  padding: 12px 14px;
  .muted {
    color: ${({ theme }) => theme.textSecondary};
  }
  .generated {
    font-size: 12px;
    color: ${({ theme }) => theme.warning};
  }
`;

const ChartHead = styled.div`
  display: flex;
  align-items: flex-start;
  justify-content: space-between;
  gap: 12px;
  margin-bottom: 6px;
  .name {
    font-size: 16px;
    font-weight: 600;
  }
  .code {
    margin-left: 8px;
    font-size: 13px;
  }
  .meta {
    display: flex;
    gap: 14px;
    font-size: 13px;
    white-space: nowrap;
  }
`;

const Side = styled.div`
  display: flex;
  flex-direction: column;
  gap: 12px;
`;

const Card = styled(Panel)<{ $colour: string }>`
  border-left: 4px solid ${({ $colour }) => $colour};
  display: flex;
  flex-direction: column;
  gap: 6px;
  .top {
    display: flex;
    align-items: center;
    justify-content: space-between;
    gap: 8px;
    font-size: 14px;
    font-weight: 600;
  }
  .thinking {
    font-size: 12px;
    font-weight: 400;
    color: ${({ theme }) => theme.textSecondary};
  }
  .total {
    font-size: 22px;
    font-weight: 700;
    font-variant-numeric: tabular-nums;
  }
  .return {
    font-size: 13px;
    font-weight: 600;
    font-variant-numeric: tabular-nums;
  }
`;

const DecisionBar = styled(Panel)`
  display: flex;
  flex-direction: column;
  gap: 4px;
  font-size: 13px;
  .head {
    display: flex;
    align-items: center;
    gap: 6px;
    font-weight: 600;
  }
  .reason {
    color: ${({ theme }) => theme.textSecondary};
    line-height: 1.5;
    word-break: break-word;
  }
`;

const Controls = styled.div`
  display: grid;
  grid-template-columns: repeat(3, 1fr);
  gap: 8px;
`;

const TradeButton = styled.button<{ $colour?: string }>`
  padding: 12px 0;
  border-radius: 10px;
  font-size: 15px;
  font-weight: 600;
  cursor: pointer;
  color: ${({ $colour, theme }) => ($colour ? '#fff' : theme.text)};
  background: ${({ $colour, theme }) => $colour ?? theme.surfaceHover};
  border: 1px solid ${({ $colour, theme }) => $colour ?? theme.border};
  transition: filter 0.15s;
  &:hover:not(:disabled) {
    filter: brightness(1.08);
  }
  &:disabled {
    opacity: 0.4;
    cursor: default;
  }
`;

const Result = styled(Panel)`
  display: flex;
  flex-direction: column;
  gap: 8px;
  font-size: 13px;
  h2 {
    font-size: 17px;
    font-weight: 700;
  }
  .row {
    display: flex;
    justify-content: space-between;
    font-variant-numeric: tabular-nums;
  }
  .final {
    font-weight: 600;
  }
  .nowrap {
    white-space: nowrap;
  }
  .buttons {
    display: flex;
    gap: 8px;
    margin-top: 4px;
  }
`;

const money = (value: number) => value.toFixed(2);
const gainColour = (value: number) => (value >= 0 ? RISE : FALL);

function AccountCard(props: {
  who: 'player' | 'bot';
  account: Account;
  price: number;
  thinking?: boolean;
}) {
  const { t } = useTranslation();
  const { account, price } = props;
  const ret = returnPercent(account, price);
  return (
    <Card
      $colour={props.who === 'player' ? PLAYER_COLOUR : BOT_COLOUR}
      data-testid={`kline-account-${props.who}`}
    >
      <div className="top">
        <span>
          {t(props.who === 'player' ? 'game.kline.you' : 'game.kline.bot')}
          {props.thinking && (
            <span className="thinking" data-testid="kline-thinking">
              {' '}
              {t('game.kline.thinking')}
            </span>
          )}
        </span>
        <Badge
          $colour={account.shares > 0 ? RISE : undefined}
          data-testid={`kline-position-${props.who}`}
        >
          {account.shares > 0
            ? t('game.kline.positionAt', { price: account.entryPrice.toFixed(2) })
            : t('game.kline.empty')}
        </Badge>
      </div>
      <div className="total" data-testid={`kline-total-${props.who}`}>
        {t('game.kline.currency')}
        {money(totalAsset(account, price))}
      </div>
      <div
        className="return"
        style={{ color: gainColour(ret) }}
        data-testid={`kline-return-${props.who}`}
      >
        {signedPercent(ret)}
      </div>
    </Card>
  );
}

const ACTION_COLOUR: Record<Action, string | undefined> = {
  buy: RISE,
  sell: FALL,
  hold: undefined,
};

/** The page's bot and a duel over the loaded series, one per view. */
function useDuel(props: KlineBattleProps, series: readonly PriceSeries[] | null): Duel | null {
  const { i18n } = useTranslation();
  const duel = useMemo(() => {
    if (!series) return null;
    const t = (key: string) => i18n.t(key);
    return createDuel({
      series,
      random: Math.random,
      decide: createKlineBot({
        mode: props.mode,
        llmConfig: props.llmConfig,
        lang: () => i18n.resolvedLanguage ?? i18n.language,
        t,
        invoke: (command, args) => invokeCommand(command, args),
        send: sendToGateway,
      }),
      failed: () => ({ action: 'hold', reason: t('game.kline.botServiceError'), confidence: 0 }),
    });
    // One duel per view and series: the mode and model are fixed while the view is open.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [series]);
  useEffect(() => () => duel?.leave(), [duel]);
  return duel;
}

const noSubscription = () => () => {};
const noView = () => null;

export function KlineBattle(props: KlineBattleProps) {
  const { t } = useTranslation();
  const [series, setSeries] = useState<readonly PriceSeries[] | null>(null);
  useEffect(() => {
    let live = true;
    void import('./series.data').then((m) => {
      if (live) setSeries(m.PRICE_SERIES);
    });
    return () => {
      live = false;
    };
  }, []);
  const duel = useDuel(props, series);
  const view: DuelView | null = useSyncExternalStore(
    duel?.subscribe ?? noSubscription,
    duel?.get ?? noView,
  );

  const game = view?.game ?? null;
  const price = game ? lastVisible(game).c : 0;
  const player = game?.player ?? freshAccount();
  const bot = game?.bot ?? freshAccount();
  const blocked = !view || view.busy || view.thinking;
  const press = (action: Action) => void duel?.play(action);

  return (
    <Page data-game="kline-battle" data-mode={props.mode}>
      <Header>
        <Button onClick={props.onExit}>← {t('common.back')}</Button>
        <h1>{t('game.kline.title')}</h1>
        <Badge data-testid="kline-mode">
          {t(props.mode === 'llm' ? 'game.mode.llm' : 'game.mode.engine')}
        </Badge>
        <span className="spacer" />
        <Button onClick={() => duel?.restart()} disabled={!duel}>
          {t('game.kline.restart')}
        </Button>
      </Header>
      <Layout>
        <Panel data-testid="kline-chart-panel">
          <ChartHead>
            <div>
              <div>
                <span className="name" data-testid="kline-name">
                  {game?.data.name ?? ''}
                </span>
                <span className="code muted" data-testid="kline-code">
                  {game?.data.code ?? ''}
                </span>
              </div>
              <div className="generated">{t('game.kline.generated')}</div>
            </div>
            <div className="meta muted">
              <span data-testid="kline-date">{game ? lastVisible(game).date : ''}</span>
              <span data-testid="kline-round">
                {t('game.kline.round')} {game?.round ?? 0}/{ROUNDS}
              </span>
            </div>
          </ChartHead>
          <KlineChart
            candles={game ? visibleCandles(game) : []}
            playerEntry={player.entryPrice}
            botEntry={bot.entryPrice}
            playerTrades={player.tradeLog}
            botTrades={bot.tradeLog}
          />
        </Panel>
        <Side>
          <AccountCard who="player" account={player} price={price || 1} />
          <AccountCard who="bot" account={bot} price={price || 1} thinking={view?.thinking} />
          {view?.decision && game && game.round >= 1 && (
            <DecisionBar data-testid="kline-decision" data-action={view.decision.action}>
              <div className="head">
                <span className="muted">{t('game.kline.bot')}</span>
                <Badge
                  $colour={ACTION_COLOUR[view.decision.action]}
                  data-testid="kline-decision-action"
                >
                  {t(`game.kline.${view.decision.action}`)}
                </Badge>
                {view.decision.confidence !== 0 && (
                  <span className="muted" data-testid="kline-decision-confidence">
                    {t('game.kline.confidence', { value: view.decision.confidence })}
                  </span>
                )}
              </div>
              <div className="reason" data-testid="kline-decision-reason">
                {view.decision.reason}
              </div>
            </DecisionBar>
          )}
          {game?.over ? (
            <ResultPanel view={view!} onRestart={() => duel?.restart()} onExit={props.onExit} />
          ) : (
            <Controls>
              <TradeButton
                $colour={RISE}
                disabled={blocked || player.shares > 0}
                onClick={() => press('buy')}
                data-testid="kline-buy"
              >
                {t('game.kline.buy')}
              </TradeButton>
              <TradeButton
                disabled={blocked}
                onClick={() => press('hold')}
                data-testid="kline-hold"
              >
                {t('game.kline.hold')}
              </TradeButton>
              <TradeButton
                $colour={FALL}
                disabled={blocked || player.shares === 0}
                onClick={() => press('sell')}
                data-testid="kline-sell"
              >
                {t('game.kline.sell')}
              </TradeButton>
            </Controls>
          )}
        </Side>
      </Layout>
    </Page>
  );
}

function ResultPanel(props: { view: DuelView; onRestart: () => void; onExit: () => void }) {
  const { t } = useTranslation();
  const { game } = props.view;
  const price = lastVisible(game).c;
  const result = outcome(game);
  const final = (account: Account) => totalAsset(account, price);
  const colour = result === 'win' ? RISE : result === 'lose' ? FALL : undefined;
  return (
    <Result data-testid="kline-result" data-outcome={result}>
      <h2 style={colour ? { color: colour } : undefined}>{t(`game.kline.${result}`)}</h2>
      <div>
        <strong>{game.data.name}</strong> <span className="muted">{game.data.code}</span>
      </div>
      <div className="generated">{t('game.kline.generated')}</div>
      <div className="muted" data-testid="kline-data-range">
        {t('game.kline.dataRange')}：
        <span className="nowrap">
          {game.data.firstDate} ~ {game.data.lastDate}
        </span>
      </div>
      <div className="row" data-testid="kline-final-player">
        <span>{t('game.kline.you')}</span>
        <span className="final">
          {t('game.kline.currency')}
          {money(final(game.player))}
        </span>
      </div>
      <div className="row" data-testid="kline-final-bot">
        <span>{t('game.kline.bot')}</span>
        <span className="final">
          {t('game.kline.currency')}
          {money(final(game.bot))}
        </span>
      </div>
      <div className="buttons">
        <Button $primary onClick={props.onRestart}>
          {t('game.kline.restart')}
        </Button>
        <Button onClick={props.onExit}>{t('game.kline.backLobby')}</Button>
      </div>
    </Result>
  );
}
