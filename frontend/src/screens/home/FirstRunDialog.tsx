// Asks a new user once for the name the program greets and the chat style. It has no way out
// but a successful save: `onSave` answers whether the settings were stored (the application
// context reports a failure itself), and only then does the dialog go.
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import type { ChatStyleId } from '../../app-context/chatStyles';
import { IdentityFields } from '../../app-context/IdentityFields';
import { useIdentityForm } from '../../app-context/identityForm';
import { DialogButton, DialogButtons, DialogForm, DialogOverlay } from '../../ui/formStyles';

interface Props {
  initialStyle: unknown;
  onSave: (userName: string, chatStyleId: ChatStyleId) => Promise<boolean>;
  onSaved: () => void;
}

export function FirstRunDialog({ initialStyle, onSave, onSaved }: Props) {
  const { t } = useTranslation();
  const form = useIdentityForm(
    { name: '', style: initialStyle },
    t('setup.nameRequired'),
    onSave,
    (saved) => saved && onSaved(),
  );

  return (
    <DialogOverlay data-testid="first-run-dialog">
      <DialogForm
        role="dialog"
        aria-modal="true"
        aria-labelledby="first-run-title"
        onSubmit={form.submit}
      >
        <Title id="first-run-title">{t('setup.title')}</Title>
        <IdentityFields idPrefix="first-run" textKeys="setup" {...form.fields} />
        <DialogButtons>
          <DialogButton
            type="submit"
            $kind="primary"
            disabled={form.saving}
            data-testid="first-run-save"
            style={{ flex: 1 }}
          >
            {form.saving ? '...' : t('setup.save')}
          </DialogButton>
        </DialogButtons>
      </DialogForm>
    </DialogOverlay>
  );
}

const Title = styled.h2`
  margin: 0 0 6px;
  font-size: 18px;
  font-weight: 600;
`;
