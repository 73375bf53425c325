export { createLogger, padModuleName, parseThreshold, type Logger, type LogLevel } from './logger';
export {
  installConsoleMirror,
  flushClientLog,
  ConsoleMirror,
  splitConsoleArgs,
  stripAnsi,
  type ClientLogEntry,
} from './consoleMirror';
export { redactSecrets } from './redact';
export {
  approvalDiag,
  approvalDiagCount,
  approvalDiagOn,
  startApprovalDiagnostics,
  approvalDiagEnabled,
  ApprovalDiagnostics,
  formatDiagLine,
  APPROVAL_DIAG_KEY,
} from './approvalDiag';
