// The session's memory: long-lived context that goes to the model with the system prompt.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { showToast } from '../../ui/toast';
import type { Session } from '../model/Session';
import { Dialog } from '../../ui/dialogKit';
import { Button, Buttons, Field, Head, Hint } from '../../ui/dialogKitStyles';

export interface MemoryDialogProps {
  session: Session;
  visible: boolean;
  onClose: () => void;
}

export function MemoryDialog({ session, visible, onClose }: MemoryDialogProps) {
  const { t } = useTranslation();
  const [text, setText] = useState(session.memory);
  const [saving, setSaving] = useState(false);
  // The text follows the session's memory while open (another client may change it).
  useEffect(() => {
    if (!visible) return;
    setText(session.memory);
    let last = session.memory;
    return session.subscribe((notice) => {
      if (notice.type !== 'update' || session.memory === last) return;
      last = session.memory;
      setText(last);
    });
  }, [session, visible]);
  if (!visible) return null;
  const save = async () => {
    setSaving(true);
    try {
      await session.updateMemoryAsync(text.trim());
      onClose();
    } catch (error) {
      // The dialog stays open with the text, so nothing typed is lost.
      showToast(error instanceof Error ? error.message : String(error), 'error');
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog width={520} className="memory-dialog" onClose={onClose}>
      <Head>
        <h2>{t('memoryModal.title')}</h2>
      </Head>
      <Hint>{t('memoryModal.hint')}</Hint>
      <Field>
        <textarea
          style={{ minHeight: 200 }}
          value={text}
          placeholder={t('memoryModal.placeholder')}
          onChange={(event) => setText(event.target.value)}
        />
      </Field>
      <Buttons>
        <Button type="button" $kind="secondary" onClick={onClose}>
          {t('memoryModal.cancel')}
        </Button>
        <Button type="button" $kind="primary" disabled={saving} onClick={() => void save()}>
          {saving ? t('memoryModal.saving') : t('memoryModal.save')}
        </Button>
      </Buttons>
    </Dialog>
  );
}
