// The lobby: one card per game, then the choice of opponent, then (for a language model) the
// model panel.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import type { LlmConfig } from './llm';
import { loadGameModels, type GameModel } from './models';
import { Button, Page } from './views/parts';

export type GameId = 'chinese-chess' | 'go' | 'kline-battle' | 'chess';

export interface SelectedGame {
  type: GameId;
  mode: 'llm' | 'engine';
  llmConfig?: LlmConfig;
}

export const GAMES: ReadonlyArray<{ id: GameId; icon: string; key: string }> = [
  { id: 'chinese-chess', icon: '♟️', key: 'chineseChess' },
  { id: 'go', icon: '⚫', key: 'go' },
  { id: 'kline-battle', icon: '📈', key: 'kline' },
  { id: 'chess', icon: '♞', key: 'chess' },
];

const Wrap = styled(Page)`
  align-items: center;
  padding: 40px 24px;
  gap: 8px;
  h1 {
    font-size: 26px;
    font-weight: 700;
  }
  .subtitle {
    color: ${({ theme }) => theme.textSecondary};
    font-size: 14px;
    margin-bottom: 20px;
  }
`;

const Cards = styled.div`
  display: grid;
  grid-template-columns: repeat(auto-fit, minmax(180px, 1fr));
  gap: 16px;
  width: min(820px, 100%);
`;

const Card = styled.button<{ $active?: boolean }>`
  display: flex;
  flex-direction: column;
  align-items: center;
  gap: 8px;
  padding: 24px 16px;
  border-radius: 14px;
  cursor: pointer;
  text-align: center;
  color: ${({ theme }) => theme.text};
  background: ${({ theme }) => theme.surface};
  border: 2px solid ${({ theme, $active }) => ($active ? theme.primary : theme.border)};
  box-shadow: ${({ theme }) => theme.shadows.card};
  transition:
    transform 0.15s,
    border-color 0.15s;
  &:hover {
    transform: translateY(-2px);
    border-color: ${({ theme }) => theme.primary};
  }
  .icon {
    font-size: 40px;
  }
  .name {
    font-size: 16px;
    font-weight: 600;
  }
  .desc {
    font-size: 13px;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

const Back = styled.button`
  align-self: flex-start;
  margin-left: max(0px, calc((100% - 820px) / 2));
  border: none;
  background: none;
  color: ${({ theme }) => theme.primary};
  font-size: 14px;
  cursor: pointer;
  padding: 4px 0;
`;

const Panel = styled.section`
  width: min(520px, 100%);
  margin-top: 18px;
  padding: 18px 20px;
  border-radius: 14px;
  background: ${({ theme }) => theme.surface};
  border: 1px solid ${({ theme }) => theme.border};
  display: flex;
  flex-direction: column;
  gap: 12px;
  .label {
    font-size: 13px;
    font-weight: 600;
    color: ${({ theme }) => theme.textSecondary};
  }
  .hint,
  .empty {
    font-size: 12px;
    color: ${({ theme }) => theme.textSecondary};
  }
  .empty {
    padding: 16px 0;
    text-align: center;
    font-size: 13px;
  }
`;

const Toggles = styled.div`
  display: flex;
  gap: 8px;
`;

const ModelList = styled.div`
  display: flex;
  flex-direction: column;
  gap: 6px;
  max-height: 220px;
  overflow: auto;
`;

const ModelRow = styled.button<{ $active: boolean }>`
  text-align: left;
  padding: 8px 12px;
  border-radius: 8px;
  font-size: 13px;
  cursor: pointer;
  color: ${({ theme }) => theme.text};
  border: 1px solid ${({ theme, $active }) => ($active ? theme.primary : theme.border)};
  background: ${({ theme, $active }) => ($active ? theme.surfaceHover : theme.surface)};
`;

// The model panel's texts have no translations: these defaults show in both languages.
const LLM_TEXT = {
  systemMode: '系统模式',
  customMode: '自定义模式',
  selectModel: '选择模型',
  start: '开始对战',
  hint: '将使用所选模型对弈，异常时自动回退本地 AI',
  loading: '正在加载模型列表…',
  noSystem: '暂无可用系统模型',
  noCustom: '暂无自定义模型，请先在主窗口设置中添加',
} as const;

function LlmPanel(props: { onStart: (config: LlmConfig) => void }) {
  const { t } = useTranslation();
  const llm = (key: keyof typeof LLM_TEXT) => t(`game.llm.${key}`, { defaultValue: LLM_TEXT[key] });
  const [lists, setLists] = useState<{ system: GameModel[]; custom: GameModel[] } | null>(null);
  const [systemMode, setSystemMode] = useState(true);
  const [choice, setChoice] = useState<{ system?: string; custom?: string }>({});

  useEffect(() => {
    let alive = true;
    void loadGameModels().then((loaded) => {
      if (!alive) return;
      setLists(loaded);
      setChoice({ system: loaded.system[0]?.id, custom: loaded.custom[0]?.id });
    });
    return () => {
      alive = false;
    };
  }, []);

  const models = lists ? (systemMode ? lists.system : lists.custom) : [];
  const selected = systemMode ? choice.system : choice.custom;
  const select = (id: string) =>
    setChoice((c) => (systemMode ? { ...c, system: id } : { ...c, custom: id }));

  return (
    <Panel data-testid="llm-panel">
      <Toggles>
        <Button $primary={systemMode} onClick={() => setSystemMode(true)} aria-pressed={systemMode}>
          {llm('systemMode')}
        </Button>
        <Button
          $primary={!systemMode}
          onClick={() => setSystemMode(false)}
          aria-pressed={!systemMode}
        >
          {llm('customMode')}
        </Button>
      </Toggles>
      <div className="label">{llm('selectModel')}</div>
      {lists === null ? (
        <div className="empty">{llm('loading')}</div>
      ) : models.length === 0 ? (
        <div className="empty">{systemMode ? llm('noSystem') : llm('noCustom')}</div>
      ) : (
        <ModelList role="listbox">
          {models.map((m) => (
            <ModelRow
              key={m.id}
              role="option"
              aria-selected={m.id === selected}
              $active={m.id === selected}
              onClick={() => select(m.id)}
            >
              {m.name}
            </ModelRow>
          ))}
        </ModelList>
      )}
      <Button
        $primary
        disabled={!selected}
        onClick={() => selected && props.onStart({ systemMode, modelId: selected })}
      >
        {llm('start')}
      </Button>
      <div className="hint">{llm('hint')}</div>
    </Panel>
  );
}

export function Lobby(props: { onStart: (game: SelectedGame) => void }) {
  const { t } = useTranslation();
  const [picked, setPicked] = useState<(typeof GAMES)[number] | null>(null);
  const [llmOpen, setLlmOpen] = useState(false);

  if (!picked) {
    return (
      <Wrap data-testid="game-lobby">
        <h1>{t('game.lobby.title')}</h1>
        <div className="subtitle">{t('game.lobby.subtitle')}</div>
        <Cards>
          {GAMES.map((g) => (
            <Card key={g.id} data-game-card={g.id} onClick={() => setPicked(g)}>
              <span className="icon">{g.icon}</span>
              <span className="name">{t(`game.games.${g.key}.name`)}</span>
              <span className="desc">{t(`game.games.${g.key}.desc`)}</span>
            </Card>
          ))}
        </Cards>
      </Wrap>
    );
  }

  return (
    <Wrap data-testid="game-mode-choice">
      <Back
        onClick={() => {
          setPicked(null);
          setLlmOpen(false);
        }}
      >
        ← {t('common.back')}
      </Back>
      <h1>{t(`game.games.${picked.key}.name`)}</h1>
      <div className="subtitle">{t('game.lobby.selectMode')}</div>
      <Cards style={{ width: 'min(520px, 100%)' }}>
        <Card data-mode-card="llm" $active={llmOpen} onClick={() => setLlmOpen(true)}>
          <span className="icon">🤖</span>
          <span className="name">{t('game.mode.llm')}</span>
          <span className="desc">{t('game.mode.llmDesc')}</span>
        </Card>
        <Card
          data-mode-card="engine"
          onClick={() => props.onStart({ type: picked.id, mode: 'engine' })}
        >
          <span className="icon">⚡</span>
          <span className="name">{t('game.mode.engine')}</span>
          <span className="desc">{t('game.mode.engineDesc')}</span>
        </Card>
      </Cards>
      {llmOpen && (
        <LlmPanel
          onStart={(llmConfig) => props.onStart({ type: picked.id, mode: 'llm', llmConfig })}
        />
      )}
    </Wrap>
  );
}
