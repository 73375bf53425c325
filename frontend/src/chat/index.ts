// The chat's model of agents, sessions and turns, approvals and plans. Message types for views
// live in model/types.ts.
import { preloaded } from '../ui/preloaded';

export * from './model/types';
export { Session, MESSAGE_PAGE_SIZE, type SessionHost } from './model/Session';
export { Agent, DEFAULT_AGENT_AVATAR, DEFAULT_SESSION_TITLE } from './model/Agent';
export { AgentManager, agentManager, DEFAULT_AGENT_NAME } from './model/AgentManager';
export {
  summaryOf,
  isPlanActive,
  isPlanCompleted,
  isLocalAssistantId,
  quotaSnapshot,
} from './model/helpers';
export {
  readRecentIds,
  recordRecentAgent,
  recordRecentSession,
  RECENT_AGENTS_KEY,
  RECENT_SESSIONS_KEY,
} from './model/recent';
export { chooseSession, type ChoiceInput, type ChoiceResult } from './model/sessionChoice';
export {
  subscribeSessionPushes,
  setSessionSwitchHandler,
  reloadModelForDataChanged,
  type SessionPushDeps,
  type SessionSwitchHandler,
  type ConfirmRequest,
} from './model/pushes';
export {
  sendWithRecovery,
  registerSendErrorRules,
  type SendErrorRules,
  isRetryableSendError,
  runQueue,
  sendContinue,
  setQueuedTaskDeliveredHandler,
  type SendRecoveryOptions,
} from './model/sending';
export { useAnySessionGenerating } from './model/useAnySessionGenerating';
export {
  ApprovalQueue,
  approvalQueue,
  answerApproval,
  type ApprovalEntry,
} from './approvals/ApprovalQueue';
export { bindApprovalHooks } from './approvals/bindApprovalHooks';
export { parsePlanConfirmation, type PlanConfirmation } from './approvals/planConfirm';
export { ApprovalDialog } from './approvals/ApprovalDialog';
export { PlanApprovalDialog } from './approvals/PlanApprovalDialog';
export { ApprovalHost } from './approvals/ApprovalHost';
export { PlanRing } from './plans/PlanRing';
export { useControlTap } from './plans/controlTap';
export { planProgress, type PlanProgress } from './plans/planProgress';
export {
  sendDesktopNotification,
  notificationBody,
  type DesktopNotificationRequest,
} from './notifications/desktopNotification';
export {
  handleNotificationApproval,
  listenNotificationApprovals,
} from './notifications/notificationApproval';
export { listenNotificationReplies } from './notifications/notificationReply';
export { watchSessionEnds } from './notifications/sessionEndNotification';
// The draft store alone: the input itself comes with the pages that show it.
export { clearDrafts, putBackDraft } from './input/draftStore';
export { compactNumber, timeSince } from './messages/format';
export { sessionScrollStates } from './messages/scrollState';
export { useExpansionState } from './messages/expansion';
export { frameBatch } from './model/frameBatch';
export { useSessionVersion } from './model/useSessionVersion';
export type { AttachmentSource } from './attachments/source';
// The chat page's views and the attachment viewer (the chat's and the notes'), each in a chunk
// of its own: the loader of a page that shows them fetches them (`load`) along with the page,
// and the page takes them at once (`get`) and draws them on its first render.
export const chatViews = preloaded(() => import('./views'));
export const attachmentViewer = preloaded(() => import('./attachments/AttachmentViewer'));
