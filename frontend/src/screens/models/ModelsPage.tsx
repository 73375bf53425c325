// The user's own language models (/model): the list as the gateway keeps it, adding and editing
// through one dialog, the primary model, deletion after a confirmation, and `?edit=<id>`, with
// which the chat's model menu sends the user here to fill in a missing context size.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate, useSearchParams } from 'react-router-dom';
import styled from 'styled-components';
import { Bot, Check, Pencil, Plus, Trash2 } from 'lucide-react';
import { isSuccess, modelsApi, type ApiResponse } from '../../gateway';
import { createLogger } from '../../logging';
import { BackButton } from '../../ui/pageKit';
import { Button, Card, CenterNote, Column, Header, Page, Scroller } from '../../ui/pageKitStyles';
import { providerName } from './presets';
import { ModelDialog, type ModelDialogMode } from './ModelDialog';
import { DeleteModelDialog } from './DeleteModelDialog';
import type { UserModel } from './userModel';

const log = createLogger('Models');

const FOCUS_CONTEXT_AFTER_MS = 120;

/** A refusal as an error to log: the gateway's own text, else that there was no answer. */
const refusal = (answer: ApiResponse | undefined) =>
  new Error(answer ? String(answer.error ?? 'refused') : 'no answer');

export function ModelsPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const [models, setModels] = useState<UserModel[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [dialog, setDialog] = useState<ModelDialogMode | null>(null);
  const [deleting, setDeleting] = useState<UserModel | null>(null);
  const contextField = useRef<HTMLInputElement | null>(null);
  const focusTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const loadModels = useCallback(async () => {
    try {
      const answer = await modelsApi.list();
      setModels(
        isSuccess(answer) && Array.isArray(answer.data) ? (answer.data as UserModel[]) : [],
      );
    } catch (error) {
      log.error('Failed to load models:', error);
      setModels([]);
    } finally {
      setLoaded(true);
    }
  }, []);

  useEffect(() => {
    void loadModels();
  }, [loadModels]);

  // `?edit=<id>` opens that model once the list is there; the address goes back to "/model".
  const editId = params.get('edit');
  useEffect(() => {
    if (!loaded || !editId) return;
    const entry = models.find((m) => String(m.id) === editId);
    if (!entry) return;
    setDialog({ kind: 'edit', entry });
    navigate('/model', { replace: true });
    focusTimer.current = setTimeout(() => contextField.current?.focus(), FOCUS_CONTEXT_AFTER_MS);
  }, [loaded, editId, models, navigate]);

  useEffect(
    () => () => {
      if (focusTimer.current) clearTimeout(focusTimer.current);
    },
    [],
  );

  const setPrimary = async (entry: UserModel) => {
    try {
      const answer = await modelsApi.setPrimary(entry.id);
      if (!isSuccess(answer)) throw refusal(answer);
      setModels((list) => list.map((m) => ({ ...m, isPrimary: m.id === entry.id })));
    } catch (error) {
      log.error('Failed to set primary model:', error);
    }
  };

  const remove = async (entry: UserModel) => {
    try {
      const answer = await modelsApi.delete(entry.id);
      if (!isSuccess(answer)) throw refusal(answer);
      setModels((list) => list.filter((m) => m.id !== entry.id));
    } catch (error) {
      log.error('Failed to delete model:', error);
    }
    setDeleting(null);
  };

  const header = (
    <Header>
      <BackButton label={t('common.back')} onClick={() => navigate(-1)} />
      <h1>{t('models.title')}</h1>
    </Header>
  );

  if (!loaded)
    return (
      <Page data-screen="model">
        {header}
        <CenterNote role="status">{t('common.loading')}</CenterNote>
      </Page>
    );

  return (
    <Page data-screen="model">
      {header}
      <Scroller>
        <Column>
          <Intro>
            <div>
              <p className="subtitle">{t('models.subtitle')}</p>
              <p className="notice">{t('models.feeNotice')}</p>
            </div>
            <Button
              type="button"
              $variant="primary"
              data-testid="add-model"
              onClick={() => setDialog({ kind: 'add' })}
            >
              <Plus size={15} />
              {t('models.addModel')}
            </Button>
          </Intro>
          {models.length === 0 ? (
            <Empty data-testid="models-empty">
              <span className="robot" aria-hidden>
                🤖
              </span>
              <strong>{t('models.noModels')}</strong>
              <span>{t('models.noModelsHint')}</span>
            </Empty>
          ) : (
            <>
              <ListHeading>
                {t('models.configuredModels')} ({models.length})
              </ListHeading>
              {models.map((entry) => (
                <ModelCard
                  key={entry.id}
                  entry={entry}
                  onPrimary={() => void setPrimary(entry)}
                  onEdit={() => setDialog({ kind: 'edit', entry })}
                  onDelete={() => setDeleting(entry)}
                />
              ))}
            </>
          )}
        </Column>
      </Scroller>
      {dialog && (
        <ModelDialog
          mode={dialog}
          listEmpty={models.length === 0}
          contextFieldRef={contextField}
          onClose={() => setDialog(null)}
          onCreated={loadModels}
          onUpdated={(entry) =>
            setModels((list) => list.map((m) => (m.id === entry.id ? entry : m)))
          }
        />
      )}
      {deleting && (
        <DeleteModelDialog
          entry={deleting}
          onCancel={() => setDeleting(null)}
          onConfirm={() => remove(deleting)}
        />
      )}
    </Page>
  );
}

export default ModelsPage;

function ModelCard({
  entry,
  onPrimary,
  onEdit,
  onDelete,
}: {
  entry: UserModel;
  onPrimary: () => void;
  onEdit: () => void;
  onDelete: () => void;
}) {
  const { t } = useTranslation();
  const score = typeof entry.score === 'number' ? entry.score : 0;
  return (
    <ModelRow data-testid="model-card" data-model-id={entry.id}>
      <div className="icon" aria-hidden>
        <Bot size={20} />
      </div>
      <div className="main">
        <div className="name">
          <strong>{entry.modelName}</strong>
          <span className="score">· {score}</span>
        </div>
        <div className="provider">{providerName(entry.provider ?? '')}</div>
        <code className="model-id">{entry.modelId}</code>
      </div>
      <div className="actions">
        {entry.isPrimary ? (
          <PrimaryMark data-testid="primary-mark">
            <Check size={14} />
            {t('models.primary')}
          </PrimaryMark>
        ) : (
          <Button type="button" data-testid="set-primary" onClick={onPrimary}>
            {t('models.setPrimary')}
          </Button>
        )}
        <IconAction
          type="button"
          aria-label={t('models.edit')}
          title={t('models.edit')}
          onClick={onEdit}
        >
          <Pencil size={15} />
        </IconAction>
        <IconAction
          type="button"
          className="danger"
          aria-label={t('models.delete')}
          title={t('models.delete')}
          onClick={onDelete}
        >
          <Trash2 size={15} />
        </IconAction>
      </div>
    </ModelRow>
  );
}

const Intro = styled.div`
  display: flex;
  align-items: flex-end;
  justify-content: space-between;
  gap: 16px;
  margin-bottom: 6px;
  p {
    margin: 0;
  }
  .subtitle {
    font-size: 14px;
    color: ${({ theme }) => theme.textSecondary};
  }
  .notice {
    margin-top: 8px;
    padding: 8px 12px;
    border-radius: 8px;
    font-size: 12.5px;
    color: ${({ theme }) => theme.info};
    background: ${({ theme }) => theme.infoLight};
  }
`;

const Empty = styled(CenterNote)`
  .robot {
    font-size: 44px;
    line-height: 1.2;
  }
`;

const ListHeading = styled.h2`
  margin: 10px 0 0;
  font-size: 15px;
  font-weight: 600;
`;

const ModelRow = styled(Card)`
  display: flex;
  align-items: center;
  gap: 14px;
  padding: 14px 16px;
  .icon {
    flex: 0 0 auto;
    width: 40px;
    height: 40px;
    border-radius: 10px;
    display: flex;
    align-items: center;
    justify-content: center;
    color: ${({ theme }) => theme.onPrimary};
    background: ${({ theme }) => theme.primaryGradient};
  }
  .main {
    flex: 1;
    min-width: 0;
    display: flex;
    flex-direction: column;
    gap: 4px;
  }
  .name {
    display: flex;
    align-items: baseline;
    gap: 6px;
    strong {
      font-size: 15px;
      font-weight: 600;
      overflow: hidden;
      text-overflow: ellipsis;
      white-space: nowrap;
    }
  }
  .score,
  .provider {
    font-size: 12.5px;
    color: ${({ theme }) => theme.textSecondary};
  }
  .model-id {
    font-family: ui-monospace, SFMono-Regular, Menlo, Consolas, monospace;
    font-size: 12px;
    color: ${({ theme }) => theme.textSecondary};
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .actions {
    flex: 0 0 auto;
    display: flex;
    align-items: center;
    gap: 8px;
  }
`;

const PrimaryMark = styled.span`
  height: 32px;
  display: inline-flex;
  align-items: center;
  gap: 4px;
  padding: 0 12px;
  border-radius: 8px;
  font-size: 13px;
  color: ${({ theme }) => theme.success};
  background: ${({ theme }) => theme.successLight};
`;

const IconAction = styled.button`
  width: 32px;
  height: 32px;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  border-radius: 8px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.textSecondary};
  cursor: pointer;
  &:hover {
    color: ${({ theme }) => theme.primary};
    border-color: ${({ theme }) => theme.primary};
  }
  &.danger:hover {
    color: ${({ theme }) => theme.error};
    border-color: ${({ theme }) => theme.error};
  }
`;
