// The agent details dialog and the new agent dialog: avatar, name, description, system prompt.
// Saving is the page's: it answers whether the save worked, and the dialog stays open if not.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { showToast } from '../../ui/toast';
import type { Agent } from '../model/Agent';
import { DEFAULT_AVATAR } from '../messages/MessageRow';
import { Dialog } from '../../ui/dialogKit';
import { Button, Buttons, CloseX, Field, Head } from '../../ui/dialogKitStyles';

export type AgentSave = (
  name: string,
  description: string,
  systemPrompt: string,
  avatar: string,
) => Promise<boolean> | boolean;

interface FormProps {
  mode: 'details' | 'new';
  initial: { name: string; description: string; systemPrompt: string; avatar: string };
  onClose: () => void;
  onSubmit: AgentSave;
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(file);
  });
}

function AgentForm({ mode, initial, onClose, onSubmit }: FormProps) {
  const { t } = useTranslation();
  const [form, setForm] = useState(initial);
  const [busy, setBusy] = useState(false);
  const picker = useRef<HTMLInputElement>(null);
  const set = (key: keyof typeof form) => (value: string) => setForm({ ...form, [key]: value });
  const pick = async (file: File | undefined) => {
    if (!file) return;
    try {
      set('avatar')(await readAsDataUrl(file));
    } catch (error) {
      showToast(error instanceof Error ? error.message : String(error), 'error');
    }
  };
  const submit = async () => {
    const name = form.name.trim();
    if (!name) {
      showToast(t('chat.agentNameRequired'), 'warning');
      return;
    }
    setBusy(true);
    try {
      if (await onSubmit(name, form.description, form.systemPrompt, form.avatar)) onClose();
    } finally {
      setBusy(false);
    }
  };
  const isNew = mode === 'new';
  return (
    <Dialog width={520} className={isNew ? 'new-agent-dialog' : 'agent-dialog'} onClose={onClose}>
      <Head>
        <h2>{isNew ? t('chat.newAgent') : t('chat.agentDetails')}</h2>
        <CloseX type="button" aria-label={t('chat.close')} onClick={onClose}>
          ×
        </CloseX>
      </Head>
      <AvatarSlot
        type="button"
        className="agent-avatar"
        title={t('chat.agentAvatar')}
        onClick={() => picker.current?.click()}
      >
        {form.avatar || !isNew ? (
          <img src={form.avatar || DEFAULT_AVATAR} alt="" />
        ) : (
          <span>+</span>
        )}
      </AvatarSlot>
      <input
        ref={picker}
        type="file"
        accept="image/*"
        hidden
        onChange={(event) => {
          void pick(event.target.files?.[0]);
          event.target.value = '';
        }}
      />
      <Field>
        <span>
          {t('chat.agentName')}
          {isNew && ' *'}
        </span>
        <input
          name="name"
          value={form.name}
          placeholder={t('chat.agentNamePlaceholder')}
          onChange={(event) => set('name')(event.target.value)}
        />
      </Field>
      <Field>
        <span>{t('chat.agentDescription')}</span>
        <input
          name="description"
          value={form.description}
          placeholder={t('chat.agentDescriptionPlaceholder')}
          onChange={(event) => set('description')(event.target.value)}
        />
      </Field>
      <Field>
        <span>{t('chat.systemPrompt')}</span>
        <textarea
          name="systemPrompt"
          rows={6}
          value={form.systemPrompt}
          placeholder={t('chat.systemPromptPlaceholder')}
          onChange={(event) => set('systemPrompt')(event.target.value)}
        />
      </Field>
      <Buttons>
        <Button type="button" $kind="secondary" disabled={busy} onClick={onClose}>
          {t('common.cancel')}
        </Button>
        <Button type="button" $kind="primary" disabled={busy} onClick={() => void submit()}>
          {isNew
            ? busy
              ? t('chat.agentCreating')
              : t('common.create')
            : busy
              ? t('chat.agentSaving')
              : t('common.save')}
        </Button>
      </Buttons>
    </Dialog>
  );
}

export interface AgentDetailsDialogProps {
  agent: Agent | null;
  visible: boolean;
  onClose: () => void;
  onSave: AgentSave;
}

/** The fields start from the agent each time the dialog opens. */
export function AgentDetailsDialog({ agent, visible, onClose, onSave }: AgentDetailsDialogProps) {
  const [opening, setOpening] = useState(0);
  useEffect(() => {
    if (visible) setOpening((n) => n + 1);
  }, [visible]);
  if (!visible || !agent) return null;
  return (
    <AgentForm
      key={opening}
      mode="details"
      initial={{
        name: agent.name,
        description: agent.description,
        systemPrompt: agent.systemPrompt,
        avatar: agent.avatar ?? '',
      }}
      onClose={onClose}
      onSubmit={onSave}
    />
  );
}

export interface NewAgentDialogProps {
  visible: boolean;
  onClose: () => void;
  onCreate: AgentSave;
}

export function NewAgentDialog({ visible, onClose, onCreate }: NewAgentDialogProps) {
  if (!visible) return null;
  return (
    <AgentForm
      mode="new"
      initial={{ name: '', description: '', systemPrompt: '', avatar: '' }}
      onClose={onClose}
      onSubmit={onCreate}
    />
  );
}

const AvatarSlot = styled.button`
  display: flex;
  align-items: center;
  justify-content: center;
  width: 72px;
  height: 72px;
  margin: 0 auto 14px;
  padding: 0;
  border-radius: 50%;
  overflow: hidden;
  cursor: pointer;
  border: 1px dashed ${({ theme }) => theme.border ?? '#bbb'};
  background: ${({ theme }) => theme.surfaceSoft ?? '#f5f5f5'};
  color: ${({ theme }) => theme.textSecondary ?? '#888'};
  font-size: 28px;
  img {
    width: 100%;
    height: 100%;
    object-fit: cover;
  }
`;
