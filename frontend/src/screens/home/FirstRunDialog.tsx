// Asks a new user once for the name the program greets and the chat style. It has no way out
// but a successful save: `onSave` answers whether the settings were stored (the application
// context reports a failure itself), and only then does the dialog go.
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { chatStyleOrDefault, chatStyles, type ChatStyleId } from '../../app/chatStyles';
import { showToast } from '../../ui/toast';

export const NAME_MAX = 20;

interface Props {
  initialStyle: unknown;
  onSave: (userName: string, chatStyleId: ChatStyleId) => Promise<boolean>;
  onSaved: () => void;
}

export function FirstRunDialog({ initialStyle, onSave, onSaved }: Props) {
  const { t } = useTranslation();
  const [name, setName] = useState('');
  const [style, setStyle] = useState<ChatStyleId>(() => chatStyleOrDefault(initialStyle));
  const [saving, setSaving] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    const trimmed = name.trim();
    if (!trimmed) {
      showToast(t('setup.nameRequired'), 'warning', 3000);
      return;
    }
    setSaving(true);
    const saved = await onSave(trimmed, style);
    setSaving(false);
    if (saved) onSaved();
  };

  return (
    <Overlay data-testid="first-run-dialog">
      <Dialog role="dialog" aria-modal="true" aria-labelledby="first-run-title" onSubmit={submit}>
        <Title id="first-run-title">{t('setup.title')}</Title>
        <Label htmlFor="first-run-name">
          {t('setup.nameLabel')} <Required aria-hidden="true">*</Required>
        </Label>
        <Input
          id="first-run-name"
          value={name}
          maxLength={NAME_MAX}
          placeholder={t('setup.namePlaceholder')}
          autoFocus
          autoComplete="off"
          onChange={(event) => setName(event.target.value)}
        />
        <Label as="div" id="first-run-style">
          {t('setup.styleLabel')}
        </Label>
        <Styles role="radiogroup" aria-labelledby="first-run-style">
          {chatStyles.map((item) => (
            <StyleOption
              key={item.id}
              type="button"
              role="radio"
              aria-checked={style === item.id}
              data-style={item.id}
              $chosen={style === item.id}
              onClick={() => setStyle(item.id)}
            >
              <strong>{t(item.titleKey)}</strong>
              <span>{t(item.descriptionKey)}</span>
            </StyleOption>
          ))}
        </Styles>
        <Save type="submit" disabled={saving} data-testid="first-run-save">
          {saving ? '...' : t('setup.save')}
        </Save>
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
  padding: 24px;
  border-radius: 16px;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  box-shadow: ${({ theme }) => theme.shadows.modal};
  display: flex;
  flex-direction: column;
  gap: 10px;
`;

const Title = styled.h2`
  margin: 0 0 6px;
  font-size: 18px;
  font-weight: 600;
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

const Save = styled.button`
  margin-top: 8px;
  height: 38px;
  border: none;
  border-radius: 10px;
  background: ${({ theme }) => theme.primary};
  color: #fff;
  font-size: 14px;
  font-weight: 600;
  cursor: pointer;
  &:disabled {
    opacity: 0.7;
    cursor: default;
  }
`;
