// Adds files to a list of attachments within the caps, warning about each file left out.
import i18n from '../../i18n';
import { showToast } from '../../ui/toast';
import type { InputAttachment } from '../model/types';
import {
  admitFiles,
  itemOfFile,
  MAX_ATTACHMENT_BYTES,
  MAX_ATTACHMENTS,
  MAX_TOTAL_BYTES,
  type AttachmentOrigin,
} from './attachments';

const MB = 1024 * 1024;

export function takeFiles(
  existing: readonly InputAttachment[],
  files: readonly File[],
  origin: AttachmentOrigin,
): InputAttachment[] {
  const { admitted, refused } = admitFiles(existing, files);
  for (const { name, reason } of refused) {
    const text =
      reason === 'tooLarge'
        ? i18n.t('chat.attachmentTooLarge', { name, maxMb: MAX_ATTACHMENT_BYTES / MB })
        : i18n.t('chat.attachmentLimit', {
            name,
            maxCount: MAX_ATTACHMENTS,
            maxTotalMb: MAX_TOTAL_BYTES / MB,
          });
    showToast(text, 'warning', 3200);
  }
  return [...existing, ...admitted.map((file) => itemOfFile(file, origin))];
}
