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
// The panels that plug in through the mounts above: the window's entry installs them.
export { installGit } from './git';
export { installPreviews } from './preview';
export { TerminalPanel } from './terminal/TerminalPanel';
