// The K-line duel's place in the game window. The lobby hands it the opponent mode and, for a
// language model, the model setting; the duel itself replaces this stand-in.
import { useTranslation } from 'react-i18next';
import type { LlmConfig } from './llm';
import { Body, Button, GameHeader, Page } from './views/parts';

export interface KlineBattleProps {
  mode: 'llm' | 'engine';
  llmConfig?: LlmConfig;
  onExit: () => void;
}

export function KlineBattle(props: KlineBattleProps) {
  const { t } = useTranslation();
  return (
    <Page data-game="kline-battle" data-mode={props.mode}>
      <GameHeader title={t('game.games.kline.name')} status={t('common.comingSoon.title')}>
        <Button onClick={props.onExit}>{t('game.common.exit')}</Button>
      </GameHeader>
      <Body>
        <p>{t('common.comingSoon.text')}</p>
      </Body>
    </Page>
  );
}
