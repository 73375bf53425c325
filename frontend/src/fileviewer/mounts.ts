// Where later parts of the file viewer plug in: the version-control panel and its status-bar
// controls, the terminal panel and the document previews. Until one registers, its place shows
// nothing (or, for previews, the shared placeholder).
import type { ComponentType } from 'react';
import { create } from 'zustand';
import type { PreviewKind, ViewMode } from './previewKind';
import type { Tab } from './store';

export interface PreviewProps {
  path: string;
  fileName: string;
  size?: number;
  viewMode?: ViewMode;
  onViewModeChange?: (mode: ViewMode) => void;
}

export interface TerminalPanelProps {
  /** The open folder, the terminals' working folder. */
  cwd: string;
  height: number;
}

interface Mounts {
  gitPanel: ComponentType | null;
  statusBarGit: ComponentType | null;
  terminalPanel: ComponentType<TerminalPanelProps> | null;
  previews: Partial<Record<PreviewKind, ComponentType<PreviewProps>>>;
  /** Views of the version-control tabs, shown in place of the editor. */
  tabViews: Partial<Record<'diff' | 'commit', ComponentType<{ tab: Tab }>>>;
}

export const useMounts = create<Mounts>()(() => ({
  gitPanel: null,
  statusBarGit: null,
  terminalPanel: null,
  previews: {},
  tabViews: {},
}));

export function registerGitPanel(panel: ComponentType, statusBar: ComponentType | null): void {
  useMounts.setState({ gitPanel: panel, statusBarGit: statusBar });
}

export function registerTabView(kind: 'diff' | 'commit', view: ComponentType<{ tab: Tab }>): void {
  useMounts.setState((s) => ({ tabViews: { ...s.tabViews, [kind]: view } }));
}

export function registerTerminalPanel(panel: ComponentType<TerminalPanelProps>): void {
  useMounts.setState({ terminalPanel: panel });
}

export function registerPreview(kind: PreviewKind, component: ComponentType<PreviewProps>): void {
  useMounts.setState((s) => ({ previews: { ...s.previews, [kind]: component } }));
}
