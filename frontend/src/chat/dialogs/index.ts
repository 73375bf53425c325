// The chat's dialogs, opened by the chat page.
export { MemoryDialog, type MemoryDialogProps } from './MemoryDialog';
export { FontDialog, type FontDialogProps } from './FontDialog';
export {
  AgentDetailsDialog,
  NewAgentDialog,
  type AgentDetailsDialogProps,
  type NewAgentDialogProps,
  type AgentSave,
} from './AgentDialog';
export {
  ReportDialog,
  REPORT_REASONS,
  REPORT_NOTE_MAX,
  type ReportDialogProps,
  type ReportReason,
} from './ReportDialog';
