// Opening a stored attachment in the viewer, with the login token for the gateway's origin only.
import type { AttachmentSource } from '../../../chat';
import { getHttpBase, getToken } from '../../../gateway';
import { attachmentSource, type RequirementAttachment } from './board';

export type OpenAttachment = (source: AttachmentSource) => void;

export function openStored(attachment: RequirementAttachment, open: OpenAttachment): void {
  open(attachmentSource(attachment, getHttpBase(), getToken()?.accessToken));
}
