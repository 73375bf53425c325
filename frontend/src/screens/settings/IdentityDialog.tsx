// The settings page's dialog for the greeting name and the chat style.
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { X } from 'lucide-react';
import type { ChatStyleId } from '../../app-context/chatStyles';
import { IdentityFields } from '../../app-context/IdentityFields';
import { useIdentityForm } from '../../app-context/identityForm';
import { DialogButton, DialogButtons, DialogForm, DialogOverlay } from '../../ui/formStyles';

interface Props {
  initialName: string;
  initialStyle: unknown;
  onSave: (userName: string, chatStyleId: ChatStyleId) => Promise<unknown>;
  onClose: () => void;
}

export function IdentityDialog({ initialName, initialStyle, onSave, onClose }: Props) {
  const { t } = useTranslation();
  const form = useIdentityForm(
    { name: initialName, style: initialStyle },
    t('settings.identity.nameRequired'),
    onSave,
    onClose,
  );

  return (
    <DialogOverlay
      data-testid="identity-dialog"
      onClick={(e) => e.target === e.currentTarget && onClose()}
    >
      <DialogForm
        role="dialog"
        aria-modal="true"
        aria-labelledby="identity-title"
        onSubmit={form.submit}
      >
        <Top>
          <h2 id="identity-title">{t('settings.identity.dialogTitle')}</h2>
          <button type="button" aria-label={t('settings.identity.close')} onClick={onClose}>
            <X size={18} />
          </button>
        </Top>
        <IdentityFields idPrefix="identity" textKeys="settings.identity" {...form.fields} />
        <DialogButtons>
          <DialogButton type="button" onClick={onClose}>
            {t('settings.identity.cancel')}
          </DialogButton>
          <DialogButton type="submit" $kind="primary" disabled={form.saving}>
            {form.saving ? '...' : t('settings.identity.save')}
          </DialogButton>
        </DialogButtons>
      </DialogForm>
    </DialogOverlay>
  );
}

const Top = styled.div`
  display: flex;
  align-items: center;
  justify-content: space-between;
  margin-bottom: 4px;
  h2 {
    font-size: 18px;
    font-weight: 600;
  }
  button {
    display: flex;
    padding: 4px;
    border: none;
    border-radius: 6px;
    background: transparent;
    color: ${({ theme }) => theme.textSecondary};
    cursor: pointer;
  }
  button:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
`;
