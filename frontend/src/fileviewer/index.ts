// The file viewer page and what later parts plug into it.
export { FileViewerPage } from './FileViewerPage';
export {
  registerGitPanel,
  registerPreview,
  registerTerminalPanel,
  type PreviewProps,
  type TerminalPanelProps,
} from './mounts';
export { useWorkspace } from './store';
export { previewKindOf, type PreviewKind, type ViewMode } from './previewKind';
export { toggleTerminal } from './workspaceActions';
