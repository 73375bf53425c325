// The header's model menu: automatic choice first, then the system models (system mode) or the
// user's own ones, with the paid-model lock, a price card on hover and the preferences card.
import { Bot, Lock, Sparkles } from 'lucide-react';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import styled from 'styled-components';
import type { Session } from '../../chat';
import { createLogger } from '../../logging';
import { popupEntry, popupSurface } from '../../ui/popupMenu';
import { showToast } from '../../ui/toast';
import {
  CONTEXT_STAGES,
  TIERED_CONTEXT_ABOVE,
  contextSizeText,
  contextStage,
  findModel,
  isModelLocked,
  modelMark,
  type MenuModel,
  type QuotaInfo,
} from './models';
import { useOutsidePress } from './parts';

const log = createLogger('ChatModelMenu');

function ModelIcon({ model }: { model: MenuModel | null }) {
  if (!model) return <Sparkles size={14} className="model-icon" />;
  const mark = modelMark(model);
  if (!mark) return <Bot size={14} className="model-icon" />;
  return (
    <Mark className="model-icon" style={{ background: mark.color }}>
      {mark.letter}
    </Mark>
  );
}

function Prices({ model }: { model: MenuModel }) {
  const { t } = useTranslation();
  const p = model.pricing ?? {};
  return (
    <>
      <PriceLine>
        <span>{t('chat.priceInput')}</span>
        <b>{p.inputPriceDisplay || '—'}</b>
      </PriceLine>
      <PriceLine>
        <span>{t('chat.priceOutput')}</span>
        <b>{p.outputPriceDisplay || '—'}</b>
      </PriceLine>
      <PriceLine>
        <span>{t('chat.priceCacheRead')}</span>
        <b>{p.cacheReadPriceDisplay || '—'}</b>
      </PriceLine>
      <Unit>{t('chat.priceUnit')}</Unit>
      {model.enableOffpeak && (
        <Offpeak>
          <b>{t('chat.priceOffpeakLabel')}</b>
          <span>{t('chat.priceOffpeakHours')}</span>
        </Offpeak>
      )}
    </>
  );
}

function PrefsCard({ model, session }: { model: MenuModel; session: Session }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const prefs = session.getModelPrefs(model.id) ?? {};
  const thinking = prefs.thinkingEnabled !== false;
  const stage = contextStage(prefs.contextPercent);
  const size = contextSizeText(model.maxTokens);
  const saveThinking = () =>
    session
      .updateModelThinkingAsync(model.id, !thinking)
      .catch((error) => log.error('更新思考开关失败:', error));
  const saveStage = (value: number) =>
    session
      .updateModelContextPercentAsync(model.id, value)
      .catch((error) => log.error('更新上下文比例失败:', error));
  return (
    <Card className="model-prefs-card" onMouseDown={(e) => e.stopPropagation()}>
      <CardTitle>{model.modelName}</CardTitle>
      {model.pricing && (
        <>
          <Muted>{model.isForFree ? t('chat.modelFreeWithGrant') : t('chat.modelPaidOnly')}</Muted>
          <Prices model={model} />
        </>
      )}
      <PrefLine>
        <span>{t('chat.contextSizeLabel')}</span>
        <b>{size ?? t('chat.contextSizeUnknown')}</b>
      </PrefLine>
      <PrefLine>
        <span>{t('chat.thinking')}</span>
        <Switch
          type="button"
          role="switch"
          aria-checked={thinking}
          className="thinking-switch"
          $on={thinking}
          onClick={saveThinking}
        >
          {thinking ? t('chat.thinkingOn') : t('chat.thinkingOff')}
        </Switch>
      </PrefLine>
      <PrefLine>
        <span>{t('chat.contextWindow')}</span>
        {model.maxTokens && model.maxTokens > TIERED_CONTEXT_ABOVE ? (
          <Stages>
            {CONTEXT_STAGES.map((value, i) => (
              <Stage
                key={value}
                type="button"
                $active={stage === value}
                onClick={() => saveStage(value)}
              >
                {`${i + 1}/3`}
              </Stage>
            ))}
          </Stages>
        ) : model.maxTokens ? (
          <Stage type="button" $active disabled>
            {t('chat.contextSingleStage', { size })}
          </Stage>
        ) : (
          <LinkButton
            type="button"
            className="fill-context"
            onClick={() => navigate(`/model?edit=${encodeURIComponent(model.id)}`)}
          >
            {t('chat.fillContextFirst')}
          </LinkButton>
        )}
      </PrefLine>
    </Card>
  );
}

export interface ModelMenuProps {
  session: Session;
  models: MenuModel[];
  quota: QuotaInfo | null;
}

export function ModelMenu({ session, models, quota }: ModelMenuProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [hover, setHover] = useState<string | null>(null);
  const [prefs, setPrefs] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);
  useOutsidePress(
    open,
    () => {
      setOpen(false);
      setPrefs(null);
    },
    box,
  );
  const systemMode = session.useSystemMode;
  const chosen = findModel(models, session.selectModelId);

  const choose = (model: MenuModel | null) => {
    if (model && isModelLocked(model, systemMode, quota)) {
      showToast(
        quota?.scope === 'guest'
          ? t('chat.paidModelGuestForbidden')
          : t('chat.paidModelNeedRechargeToast'),
        'error',
      );
      return;
    }
    setOpen(false);
    setPrefs(null);
    session
      .updateModeAndModelAsync(systemMode, model ? model.id : null)
      .catch((error) => log.error('更新模型失败:', error));
  };

  return (
    <Wrap ref={box}>
      <Trigger
        type="button"
        className="model-menu-button"
        aria-expanded={open}
        onMouseDown={() => setOpen((v) => !v)}
      >
        <ModelIcon model={chosen} />
        <span className="label">{chosen ? chosen.modelName : t('chat.autoModel')}</span>
        <span className="caret">▾</span>
      </Trigger>
      {open && (
        <Panel className="model-menu" role="menu">
          <Entry
            role="menuitem"
            className={`model-entry auto${!chosen ? ' active' : ''}`}
            onClick={() => choose(null)}
          >
            <ModelIcon model={null} />
            <span className="name">
              {t('chat.autoModel')}
              <small>{t('chat.modelAutoTip')}</small>
            </span>
          </Entry>
          {models.length === 0 && <Empty>{t('chat.noModels')}</Empty>}
          {models.map((model) => {
            const locked = isModelLocked(model, systemMode, quota);
            return (
              <Entry
                key={model.id}
                role="menuitem"
                data-model-id={model.id}
                className={`model-entry${chosen?.id === model.id ? ' active' : ''}${locked ? ' locked' : ''}`}
                title={
                  locked
                    ? t(
                        quota?.scope === 'guest'
                          ? 'chat.paidModelGuestForbidden'
                          : 'chat.paidModelNeedRecharge',
                      )
                    : undefined
                }
                onMouseEnter={() => setHover(model.id)}
                onMouseLeave={() => setHover((h) => (h === model.id ? null : h))}
                onClick={() => choose(model)}
              >
                <ModelIcon model={model} />
                <span className="name">{model.modelName || model.id}</span>
                {locked && <Lock size={13} className="lock" />}
                <PrefsButton
                  type="button"
                  className="model-prefs-button"
                  title={t('chat.modelPrefs')}
                  onClick={(e) => {
                    e.stopPropagation();
                    setPrefs((p) => (p === model.id ? null : model.id));
                  }}
                >
                  ‹
                </PrefsButton>
                {systemMode && hover === model.id && prefs !== model.id && model.pricing && (
                  <Card className="price-card">
                    <Prices model={model} />
                  </Card>
                )}
                {prefs === model.id && <PrefsCard model={model} session={session} />}
              </Entry>
            );
          })}
        </Panel>
      )}
    </Wrap>
  );
}

const Mark = styled.span`
  width: 16px;
  height: 16px;
  flex-shrink: 0;
  border-radius: 50%;
  color: #fff;
  font-size: 10px;
  font-weight: 700;
  line-height: 16px;
  text-align: center;
`;
const Wrap = styled.div`
  position: relative;
`;
const Trigger = styled.button`
  display: flex;
  align-items: center;
  gap: 6px;
  max-width: 220px;
  height: 30px;
  padding: 0 10px;
  border: 1px solid ${({ theme }) => theme.border};
  border-radius: 8px;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  font-size: 13px;
  cursor: pointer;
  .label {
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .caret {
    font-size: 10px;
    color: ${({ theme }) => theme.textSecondary};
  }
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;
const Panel = styled.div`
  ${popupSurface}
  position: absolute;
  right: 0;
  top: calc(100% + 4px);
  z-index: 40;
  width: 260px;
  max-height: 420px;
  overflow-x: visible;
`;
const Entry = styled.div`
  ${popupEntry}
  position: relative;
  .name {
    display: flex;
    flex-direction: column;
  }
  small {
    font-size: 11px;
    color: ${({ theme }) => theme.textSecondary};
  }
  &.active {
    background: ${({ theme }) => theme.sidebarActive};
  }
  &.locked .name {
    opacity: 0.55;
  }
  .lock {
    color: ${({ theme }) => theme.warning};
  }
  .model-icon {
    flex-shrink: 0;
    color: ${({ theme }) => theme.primary};
  }
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;
const Empty = styled.div`
  padding: 10px;
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
`;
const PrefsButton = styled.button`
  width: 22px;
  height: 22px;
  border: none;
  border-radius: 6px;
  background: transparent;
  color: ${({ theme }) => theme.textSecondary};
  cursor: pointer;
  &:hover {
    background: ${({ theme }) => theme.border};
  }
`;
const Card = styled.div`
  position: fixed;
  z-index: 50;
  width: 250px;
  margin-left: -270px;
  margin-top: -8px;
  padding: 12px;
  border-radius: 10px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  box-shadow: ${({ theme }) => theme.shadows.popup};
  cursor: default;
  display: flex;
  flex-direction: column;
  gap: 6px;
  font-size: 12px;
`;
const CardTitle = styled.div`
  font-weight: 600;
  font-size: 13px;
`;
const Muted = styled.div`
  color: ${({ theme }) => theme.textSecondary};
`;
const PriceLine = styled.div`
  display: flex;
  justify-content: space-between;
`;
const Unit = styled.div`
  color: ${({ theme }) => theme.textSecondary};
  font-size: 11px;
`;
const Offpeak = styled.div`
  display: flex;
  flex-direction: column;
  gap: 2px;
  padding: 6px;
  border-radius: 6px;
  background: ${({ theme }) => theme.successLight};
  color: ${({ theme }) => theme.success};
  span {
    font-size: 11px;
  }
`;
const PrefLine = styled.div`
  display: flex;
  align-items: center;
  justify-content: space-between;
  gap: 8px;
`;
const Switch = styled.button<{ $on: boolean }>`
  min-width: 48px;
  height: 22px;
  border: none;
  border-radius: 11px;
  font-size: 11px;
  cursor: pointer;
  color: ${({ $on, theme }) => ($on ? theme.onPrimary : theme.textSecondary)};
  background: ${({ $on, theme }) => ($on ? theme.primary : theme.border)};
`;
const Stages = styled.div`
  display: flex;
  gap: 4px;
`;
const Stage = styled.button<{ $active: boolean }>`
  padding: 2px 8px;
  border-radius: 6px;
  font-size: 11px;
  cursor: pointer;
  border: 1px solid ${({ $active, theme }) => ($active ? theme.primary : theme.border)};
  color: ${({ $active, theme }) => ($active ? theme.primary : theme.text)};
  background: transparent;
  &:disabled {
    cursor: default;
  }
`;
const LinkButton = styled.button`
  border: none;
  background: transparent;
  color: ${({ theme }) => theme.primary};
  font-size: 11px;
  text-align: right;
  cursor: pointer;
  text-decoration: underline;
`;
