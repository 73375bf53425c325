// The settings page's dialog for the greeting name and the chat style.
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { X } from 'lucide-react';
import { chatStyleOrDefault, chatStyles, type ChatStyleId } from '../../app/chatStyles';
import { showToast } from '../../ui/toast';

export const NAME_MAX = 20;

interface Props {
  initialName: string;
  initialStyle: unknown;
  onSave: (userName: string, chatStyleId: ChatStyleId) => Promise<unknown>;
  onClose: () => void;
}

export function IdentityDialog({ initialName, initialStyle, onSave, onClose }: Props) {
  const { t } = useTranslation();
  const [name, setName] = useState(initialName.slice(0, NAME_MAX));
  const [style, setStyle] = useState<ChatStyleId>(() => chatStyleOrDefault(initialStyle));
  const [saving, setSaving] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    const trimmed = name.trim();
    if (!trimmed) {
      showToast(t('settings.identity.nameRequired'), 'warning', 3000);
      return;
    }
    setSaving(true);
    await onSave(trimmed, style);
    setSaving(false);
    onClose();
  };

  return (
    <Overlay
      data-testid="identity-dialog"
      onClick={(e) => e.target === e.currentTarget && onClose()}
    >
      <Dialog role="dialog" aria-modal="true" aria-labelledby="identity-title" onSubmit={submit}>
        <Top>
          <h2 id="identity-title">{t('settings.identity.dialogTitle')}</h2>
          <button type="button" aria-label={t('settings.identity.close')} onClick={onClose}>
            <X size={18} />
          </button>
        </Top>
        <Label htmlFor="identity-name">
          {t('settings.identity.nameLabel')} <Required aria-hidden="true">*</Required>
        </Label>
        <Input
          id="identity-name"
          value={name}
          maxLength={NAME_MAX}
          placeholder={t('settings.identity.namePlaceholder')}
          autoFocus
          autoComplete="off"
          onChange={(event) => setName(event.target.value)}
        />
        <Label as="div" id="identity-style">
          {t('settings.identity.styleLabel')}
        </Label>
        <Styles role="radiogroup" aria-labelledby="identity-style">
          {chatStyles.map((item) => (
            <StyleOption
              key={item.id}
              type="button"
              role="radio"
              aria-checked={style === item.id}
              $chosen={style === item.id}
              onClick={() => setStyle(item.id)}
            >
              <strong>{t(item.titleKey)}</strong>
              <span>{t(item.descriptionKey)}</span>
            </StyleOption>
          ))}
        </Styles>
        <Buttons>
          <button type="button" className="secondary" onClick={onClose}>
            {t('settings.identity.cancel')}
          </button>
          <button type="submit" className="primary" disabled={saving}>
            {saving ? '...' : t('settings.identity.save')}
          </button>
        </Buttons>
      </Dialog>
    </Overlay>
  );
}

const Overlay = styled.div`
  position: fixed;
  inset: 0;
  z-index: 900;
  display: flex;
  align-items: center;
  justify-content: center;
  padding: 16px;
  background: rgba(15, 23, 42, 0.45);
`;

const Dialog = styled.form`
  width: 440px;
  max-width: 100%;
  max-height: 100%;
  overflow-y: auto;
  padding: 22px 24px;
  border-radius: 14px;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  box-shadow: ${({ theme }) => theme.shadows.modal};
  display: flex;
  flex-direction: column;
  gap: 10px;
`;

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

const Label = styled.label`
  font-size: 13px;
  font-weight: 500;
  color: ${({ theme }) => theme.textSecondary};
`;

const Required = styled.span`
  color: ${({ theme }) => theme.error};
`;

const Input = styled.input`
  height: 38px;
  padding: 0 12px;
  border-radius: 10px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.background};
  color: ${({ theme }) => theme.text};
  font-size: 14px;
  outline: none;
  &:focus {
    border-color: ${({ theme }) => theme.primary};
  }
`;

const Styles = styled.div`
  display: grid;
  grid-template-columns: 1fr 1fr;
  gap: 8px;
`;

const StyleOption = styled.button<{ $chosen: boolean }>`
  display: flex;
  flex-direction: column;
  align-items: flex-start;
  gap: 4px;
  padding: 10px 12px;
  border-radius: 10px;
  text-align: left;
  cursor: pointer;
  border: 1px solid ${({ theme, $chosen }) => ($chosen ? theme.primary : theme.border)};
  background: ${({ theme, $chosen }) => ($chosen ? `rgba(${theme.primaryRgb}, 0.08)` : 'transparent')};
  color: ${({ theme }) => theme.text};
  strong {
    font-size: 14px;
    font-weight: 600;
  }
  span {
    font-size: 12px;
    color: ${({ theme }) => theme.textSecondary};
  }
`;

const Buttons = styled.div`
  display: flex;
  justify-content: flex-end;
  gap: 10px;
  margin-top: 8px;
  button {
    height: 36px;
    padding: 0 18px;
    border-radius: 8px;
    font-size: 14px;
    cursor: pointer;
  }
  .secondary {
    border: 1px solid ${({ theme }) => theme.border};
    background: transparent;
    color: ${({ theme }) => theme.text};
  }
  .primary {
    border: none;
    background: ${({ theme }) => theme.primary};
    color: #fff;
  }
  .primary:disabled {
    opacity: 0.7;
    cursor: default;
  }
`;
