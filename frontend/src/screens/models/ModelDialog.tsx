// The add and edit dialog of a model: the provider chips, the base URL (editable only for a
// custom provider), the model id and name, the context size in thousands and the API key.
import { useState, type MutableRefObject } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { modelsApi } from '../../gateway';
import { createLogger } from '../../logging';
import { openExternal } from '../../platform';
import { Dialog } from '../../ui/dialogKit';
import { Button, Buttons, CloseX, Field, Head } from '../../ui/dialogKitStyles';
import {
  MODEL_PROVIDER_PRESETS,
  findPreset,
  maxTokensLiveKey,
  maxTokensSaveError,
  nameAfterModelId,
  parseMaxTokensK,
} from './presets';
import type { UserModel } from './userModel';

const log = createLogger('Models');

export type ModelDialogMode = { kind: 'add' } | { kind: 'edit'; entry: UserModel };

interface Form {
  provider: string;
  modelId: string;
  modelName: string;
  baseUrl: string;
  apiKey: string;
  maxTokensK: string;
}

function initialForm(mode: ModelDialogMode): Form {
  if (mode.kind === 'add')
    return {
      provider: 'openai',
      modelId: '',
      modelName: '',
      baseUrl: findPreset('openai')?.baseUrl ?? '',
      apiKey: '',
      maxTokensK: '',
    };
  const { entry } = mode;
  return {
    provider: entry.provider ?? '',
    modelId: entry.modelId ?? '',
    modelName: entry.modelName ?? '',
    baseUrl: entry.baseUrl ?? '',
    apiKey: '',
    maxTokensK:
      typeof entry.maxTokens === 'number' ? String(Math.round(entry.maxTokens / 1000)) : '',
  };
}

/** The body shared by create and update; the base URL only when there is one. */
function commonBody(form: Form, maxTokens: number): Record<string, unknown> {
  const baseUrl = form.baseUrl.trim();
  return {
    provider: form.provider,
    modelId: form.modelId.trim(),
    modelName: form.modelName.trim(),
    ...(baseUrl ? { baseUrl } : {}),
    maxTokens,
  };
}

export function ModelDialog({
  mode,
  listEmpty,
  contextFieldRef,
  onClose,
  onCreated,
  onUpdated,
}: {
  mode: ModelDialogMode;
  listEmpty: boolean;
  contextFieldRef: MutableRefObject<HTMLInputElement | null>;
  onClose: () => void;
  onCreated: () => Promise<void>;
  onUpdated: (entry: UserModel) => void;
}) {
  const { t } = useTranslation();
  const [form, setForm] = useState(() => initialForm(mode));
  const [saving, setSaving] = useState(false);
  const [contextError, setContextError] = useState<string | null>(null);
  const editing = mode.kind === 'edit';
  const preset = findPreset(form.provider);
  const custom = form.provider === 'custom';

  const set = (fields: Partial<Form>) => setForm((old) => ({ ...old, ...fields }));

  const chooseProvider = (id: string) =>
    set({ provider: id, baseUrl: findPreset(id)?.baseUrl ?? '' });

  const changeModelId = (modelId: string) =>
    setForm((old) => ({
      ...old,
      modelId,
      modelName: nameAfterModelId(old.modelName, old.modelId, modelId),
    }));

  const openDocs = async () => {
    if (!preset?.docsUrl) return;
    try {
      await openExternal(preset.docsUrl);
    } catch (error) {
      log.error('Failed to open URL:', error);
    }
  };

  const save = async () => {
    if (!form.modelId.trim() || !form.modelName.trim()) return;
    const refusal = maxTokensSaveError(form.maxTokensK);
    const maxTokens = parseMaxTokensK(form.maxTokensK);
    if (refusal || maxTokens === null) {
      setContextError(t(`models.form.${refusal ?? 'maxTokensInvalid'}`));
      return;
    }
    setContextError(null);
    setSaving(true);
    try {
      if (mode.kind === 'add') {
        const answer = await modelsApi.create({
          ...commonBody(form, maxTokens),
          isPrimary: listEmpty,
          isActive: true,
          apiKey: form.apiKey.trim(),
        });
        if (!answer?.success) throw new Error(answer?.error ?? 'refused');
        await onCreated();
      } else {
        // A key left empty keeps the stored one: the gateway only replaces what is sent.
        const apiKey = form.apiKey.trim();
        const answer = await modelsApi.update(mode.entry.id, {
          ...commonBody(form, maxTokens),
          ...(apiKey ? { apiKey } : {}),
        });
        if (!answer?.success) throw new Error(answer?.error ?? 'refused');
        const data = answer.data && typeof answer.data === 'object' ? answer.data : {};
        onUpdated({ ...mode.entry, ...(data as Partial<UserModel>) });
      }
      onClose();
    } catch (error) {
      log.error('Failed to save model:', error);
    } finally {
      setSaving(false);
    }
  };

  const liveKey = maxTokensLiveKey(form.maxTokensK);
  const contextMessage = contextError ?? t(`models.form.${liveKey}`);
  const contextInvalid = contextError !== null || liveKey === 'maxTokensInvalid';
  // What Save waits for, named by the fields' own labels beside the disabled button.
  const missing = (
    [
      ['modelId', form.modelId],
      ['modelName', form.modelName],
      ['maxTokens', form.maxTokensK],
    ] as const
  )
    .filter(([, value]) => !value.trim())
    .map(([key]) => key);
  const missingText = missing.length
    ? t('models.form.missing', {
        fields: missing.map((key) => t(`models.form.${key}`)).join(t('models.form.listSeparator')),
      })
    : '';
  const canSave = !saving && missing.length === 0;

  return (
    <Dialog width={560} className="model-dialog" onClose={onClose}>
      <Head>
        <h2>{editing ? t('models.editModel') : t('models.addModel')}</h2>
        <CloseX type="button" aria-label={t('models.form.close')} onClick={onClose}>
          ×
        </CloseX>
      </Head>
      <Body>
        <div className="group">
          <span className="label">{t('models.form.provider')}</span>
          <Chips role="radiogroup" aria-label={t('models.form.provider')}>
            {MODEL_PROVIDER_PRESETS.map((p) => (
              <button
                key={p.id}
                type="button"
                role="radio"
                aria-checked={form.provider === p.id}
                className={form.provider === p.id ? 'chip selected' : 'chip'}
                onClick={() => chooseProvider(p.id)}
              >
                {p.name}
              </button>
            ))}
          </Chips>
        </div>
        <Field>
          <span>{t('models.form.baseUrl')}</span>
          <input
            name="baseUrl"
            value={form.baseUrl}
            readOnly={!custom}
            className={custom ? undefined : 'readonly'}
            placeholder={t('models.form.baseUrlPlaceholder')}
            onChange={(event) => set({ baseUrl: event.target.value })}
          />
          {custom ? (
            <small className="hint">{t('models.form.customBaseUrlHint')}</small>
          ) : preset?.docsUrl ? (
            <LinkButton type="button" onClick={() => void openDocs()}>
              {t('models.form.getModelId')}
            </LinkButton>
          ) : null}
        </Field>
        <Field>
          <span>
            {t('models.form.modelId')} <em className="required">*</em>
          </span>
          <input
            name="modelId"
            aria-required
            data-missing={missing.includes('modelId')}
            value={form.modelId}
            placeholder={t('models.form.modelIdPlaceholder')}
            spellCheck={false}
            onChange={(event) => changeModelId(event.target.value)}
          />
        </Field>
        <Field>
          <span>
            {t('models.form.modelName')} <em className="required">*</em>
          </span>
          <input
            name="modelName"
            aria-required
            data-missing={missing.includes('modelName')}
            value={form.modelName}
            placeholder={t('models.form.modelNamePlaceholder')}
            onChange={(event) => set({ modelName: event.target.value })}
          />
        </Field>
        <Field>
          <span>
            {t('models.form.maxTokens')} <em className="required">*</em>
          </span>
          <input
            name="maxTokensK"
            ref={contextFieldRef}
            aria-required
            data-missing={missing.includes('maxTokens')}
            value={form.maxTokensK}
            inputMode="numeric"
            aria-invalid={contextInvalid}
            placeholder={t('models.form.maxTokensPlaceholder')}
            onChange={(event) => {
              setContextError(null);
              set({ maxTokensK: event.target.value });
            }}
          />
          <small className={contextInvalid ? 'hint error' : 'hint'} data-testid="max-tokens-hint">
            {contextMessage}
          </small>
        </Field>
        <Field>
          <span>{t('models.form.apiKey')}</span>
          <input
            name="apiKey"
            type="password"
            autoComplete="new-password"
            value={form.apiKey}
            placeholder={
              editing ? t('models.form.apiKeyKeepPlaceholder') : t('models.form.apiKeyPlaceholder')
            }
            onChange={(event) => set({ apiKey: event.target.value })}
          />
          <small className="hint">{t('models.form.apiKeySecurityHint')}</small>
        </Field>
      </Body>
      <Buttons>
        {missingText && !saving ? (
          <Missing id="model-missing" data-testid="model-missing">
            {missingText}
          </Missing>
        ) : null}
        <Button type="button" $kind="secondary" onClick={onClose}>
          {t('models.form.cancel')}
        </Button>
        <Button
          type="button"
          $kind="primary"
          data-testid="save-model"
          disabled={!canSave}
          title={missingText || undefined}
          aria-describedby={missingText ? 'model-missing' : undefined}
          onClick={() => void save()}
        >
          {saving ? t('models.saving') : t('models.form.save')}
        </Button>
      </Buttons>
    </Dialog>
  );
}

const Body = styled.div`
  .group {
    margin-bottom: 12px;
    font-size: 13px;
  }
  .label {
    display: block;
    margin-bottom: 6px;
    font-weight: 500;
  }
  .hint {
    display: block;
    margin-top: 5px;
    font-size: 12px;
    color: ${({ theme }) => theme.textSecondary};
  }
  .hint.error {
    color: ${({ theme }) => theme.error};
  }
  .required {
    font-style: normal;
    color: ${({ theme }) => theme.error};
  }
  input.readonly {
    color: ${({ theme }) => theme.textSecondary};
    cursor: default;
  }
  input[aria-invalid='true'] {
    border-color: ${({ theme }) => theme.error};
  }
  input[data-missing='true'] {
    border-color: ${({ theme }) => theme.warning};
  }
`;

const Missing = styled.span`
  margin-right: auto;
  align-self: center;
  font-size: 12.5px;
  color: ${({ theme }) => theme.textSecondary};
`;

const Chips = styled.div`
  display: flex;
  flex-wrap: wrap;
  gap: 8px;
  .chip {
    height: 30px;
    padding: 0 12px;
    border-radius: 15px;
    border: 1px solid ${({ theme }) => theme.border};
    background: ${({ theme }) => theme.surface};
    color: ${({ theme }) => theme.text};
    font-size: 13px;
    cursor: pointer;
  }
  .chip:hover {
    border-color: ${({ theme }) => theme.primary};
  }
  .chip.selected {
    border-color: ${({ theme }) => theme.primary};
    background: ${({ theme }) => theme.sidebarActive};
    color: ${({ theme }) => theme.primary};
    font-weight: 500;
  }
`;

const LinkButton = styled.button`
  display: block;
  margin: 6px 0 0 auto;
  padding: 0;
  border: none;
  background: none;
  color: ${({ theme }) => theme.primary};
  font-size: 12.5px;
  cursor: pointer;
  &:hover {
    text-decoration: underline;
  }
`;
