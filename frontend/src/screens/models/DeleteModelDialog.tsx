// The confirmation before a model is deleted; it closes whatever the answer.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../ui/dialogKit';
import { Button, Buttons, CloseX, Head, Hint } from '../../ui/dialogKitStyles';
import type { UserModel } from './userModel';

export function DeleteModelDialog({
  entry,
  onCancel,
  onConfirm,
}: {
  entry: UserModel;
  onCancel: () => void;
  onConfirm: () => Promise<void>;
}) {
  const { t } = useTranslation();
  const [deleting, setDeleting] = useState(false);
  const confirm = async () => {
    setDeleting(true);
    try {
      await onConfirm();
    } finally {
      setDeleting(false);
    }
  };
  return (
    <Dialog width={420} className="delete-model-dialog" onClose={onCancel}>
      <Head>
        <h2>{t('models.confirmDelete')}</h2>
        <CloseX type="button" aria-label={t('models.form.close')} onClick={onCancel}>
          ×
        </CloseX>
      </Head>
      <Hint>{t('models.deleteMessage', { name: entry.modelName })}</Hint>
      <Buttons>
        <Button type="button" $kind="secondary" onClick={onCancel}>
          {t('models.form.cancel')}
        </Button>
        <Button
          type="button"
          $kind="danger"
          data-testid="confirm-delete-model"
          disabled={deleting}
          onClick={() => void confirm()}
        >
          {deleting ? t('models.deleting') : t('models.delete')}
        </Button>
      </Buttons>
    </Dialog>
  );
}
