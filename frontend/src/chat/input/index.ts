// The chat input shared by the chat page and the running-view cards, and each session's draft.
export { ChatInput, type ChatInputProps } from './ChatInput';
export {
  getDraft,
  setDraft,
  putBackDraft,
  updateDraft,
  clearDrafts,
  useDraft,
  type Draft,
  type DraftEntry,
} from './draftStore';
export { sendFromInput, startTurn, type InputVariant, type SendHandler } from './actions';
export { contextStage, type TierModel } from './contextUsage';
export {
  MAX_ATTACHMENTS,
  MAX_ATTACHMENT_BYTES,
  MAX_TOTAL_BYTES,
  attachmentId,
  type InputItem,
} from './attachments';
