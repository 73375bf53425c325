// Reporting an assistant answer: a reason and an optional note. Every opening starts afresh.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import type { ChatMessage } from '../model/types';
import { Dialog } from '../../ui/dialogKit';
import { Button, Buttons, CloseX, Field, Head, Hint } from '../../ui/dialogKitStyles';

export const REPORT_REASONS = [
  ['harmful', 'chat.reportReasonHarmful'],
  ['illegal', 'chat.reportReasonIllegal'],
  ['false', 'chat.reportReasonMisleading'],
  ['infringe', 'chat.reportReasonInfringement'],
  ['porn', 'chat.reportReasonPornographic'],
  ['other', 'chat.reportReasonOther'],
] as const;
export type ReportReason = (typeof REPORT_REASONS)[number][0];

export const REPORT_NOTE_MAX = 500;

export interface ReportDialogProps {
  open: boolean;
  message: ChatMessage | null;
  onClose: () => void;
  onSubmit: (report: { reason: ReportReason; note: string }) => Promise<unknown> | unknown;
}

export function ReportDialog({ open, message, onClose, onSubmit }: ReportDialogProps) {
  const { t } = useTranslation();
  const [reason, setReason] = useState<ReportReason>('harmful');
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    setReason('harmful');
    setNote('');
    setBusy(false);
  }, [open, message]);
  if (!open) return null;
  const submit = async () => {
    setBusy(true);
    try {
      await onSubmit({ reason, note: note.trim() });
      onClose();
    } catch {
      // The page has told the user; the report stays as typed.
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog width={480} className="report-dialog" onClose={onClose}>
      <Head>
        <Warn aria-hidden>⚠</Warn>
        <h2>{t('chat.reportTitle')}</h2>
        <CloseX
          type="button"
          aria-label={t('chat.close')}
          title={t('chat.close')}
          onClick={onClose}
        >
          ×
        </CloseX>
      </Head>
      <Field>
        <span>{t('chat.reportReasonLabel')}</span>
        <select
          name="reason"
          value={reason}
          onChange={(event) => setReason(event.target.value as ReportReason)}
        >
          {REPORT_REASONS.map(([value, key]) => (
            <option key={value} value={value}>
              {t(key)}
            </option>
          ))}
        </select>
      </Field>
      <Field>
        <span>{t('chat.reportNoteLabel')}</span>
        <textarea
          name="note"
          rows={4}
          maxLength={REPORT_NOTE_MAX}
          value={note}
          placeholder={t('chat.reportNotePlaceholder')}
          onChange={(event) => setNote(event.target.value.slice(0, REPORT_NOTE_MAX))}
        />
        <Count>
          {note.length}/{REPORT_NOTE_MAX}
        </Count>
      </Field>
      <Hint>{t('chat.reportPrivacyHint')}</Hint>
      <Buttons>
        <Button type="button" $kind="secondary" disabled={busy} onClick={onClose}>
          {t('chat.cancel')}
        </Button>
        <Button type="button" $kind="danger" disabled={busy} onClick={() => void submit()}>
          {busy ? t('chat.reportSubmitting') : t('chat.reportSubmit')}
        </Button>
      </Buttons>
    </Dialog>
  );
}

const Warn = styled.span`
  color: ${({ theme }) => theme.warning ?? '#f59e0b'};
  font-size: 18px;
`;
const Count = styled.div`
  margin-top: 4px;
  text-align: right;
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary ?? '#888'};
`;
