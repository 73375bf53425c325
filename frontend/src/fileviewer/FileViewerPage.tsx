// The file viewer window's page: title bar, activity bar, sidebar and main column, status bar,
// and the page-wide keys, watcher subscription and native drag-and-drop.
import { useEffect } from 'react';
import styled from 'styled-components';
import { isMainWindow, listenPayload } from '../platform';
import { createLogger } from '../logging';
import { ActivityBar } from './ActivityBar';
import { blurEditor, focusEditor } from './editorBridge';
import { EditorArea } from './editor/EditorArea';
import { watchStart, watchStop } from './fs';
import { useFvT } from './i18n';
import { baseName } from './paths';
import { Sidebar } from './Sidebar';
import { changeSidebarZoom } from './zoom';
import { previewKindOf } from './previewKind';
import { isDirty, useWorkspace } from './store';
import { StatusBar } from './StatusBar';
import { cycleTab, saveAll } from './tabActions';
import { TerminalArea } from './terminal';
import { TitleBar } from './TitleBar';
import { Toolbar } from './Toolbar';
import { keepUnsaved } from './unsaved';
import { Welcome } from './Welcome';
import {
  importDropped,
  navigate,
  onFsChange,
  scheduleGitSummary,
  toggleTerminal,
  usePage,
} from './workspaceActions';

const log = createLogger('FileViewer');

const Page = styled.div`
  position: fixed;
  inset: 0;
  display: flex;
  flex-direction: column;
  background: ${({ theme }) => theme.background};
  color: ${({ theme }) => theme.text};
  font-family:
    -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, 'Noto Sans CJK SC',
    'Droid Sans Fallback', sans-serif;
`;

const Middle = styled.div`
  flex: 1;
  min-height: 0;
  display: flex;
`;

const Main = styled.main`
  flex: 1;
  min-width: 0;
  display: flex;
  flex-direction: column;
`;

const DropBanner = styled.div`
  position: fixed;
  left: 50%;
  top: 48px;
  transform: translateX(-50%);
  z-index: 800;
  padding: 8px 16px;
  border-radius: 8px;
  font-size: 13px;
  background: ${({ theme }) => theme.primary};
  color: ${({ theme }) => theme.onPrimary};
  box-shadow: ${({ theme }) => theme.shadows.popup};
  pointer-events: none;
`;

interface DragPayload {
  paths?: string[];
  position?: { x: number; y: number };
}

/** The drop folder of the tree row at a point of the page, if any. */
function dropDirAt(position: DragPayload['position']): string | null {
  if (!position) return null;
  const el = document.elementFromPoint(position.x, position.y);
  return el?.closest<HTMLElement>('[data-drop-dir]')?.dataset.dropDir ?? null;
}

const inTerminal = (el: Element | null) => Boolean(el?.closest('[data-terminal], .xterm'));
const inEditor = (el: Element | null) => Boolean(el?.closest('.monaco-editor'));
const isTyping = (el: Element | null) =>
  Boolean(
    el &&
    (el.matches('input, textarea, [contenteditable=""], [contenteditable="true"]') || inEditor(el)),
  );

function onKeyDown(e: KeyboardEvent): void {
  const focus = document.activeElement;
  const ctrl = e.ctrlKey || e.metaKey;
  if (ctrl && (e.key === 'Tab' || e.key === 'PageDown' || e.key === 'PageUp')) {
    const back = e.key === 'PageUp' || (e.key === 'Tab' && e.shiftKey);
    e.preventDefault();
    e.stopPropagation();
    if (!cycleTab(back ? -1 : 1)) return;
    const s = useWorkspace.getState();
    const tab = s.tabs.find((t) => t.path === s.activeTabPath);
    const text =
      tab &&
      tab.kind === 'file' &&
      !tab.isBinary &&
      (previewKindOf(tab.name) === null || s.viewModes[tab.path] === 'edit');
    setTimeout(() => {
      if (text) {
        if (!isTyping(document.activeElement) || inEditor(document.activeElement)) focusEditor();
      } else blurEditor();
    }, 0);
    return;
  }
  if (ctrl && e.altKey && e.code === 'KeyS') {
    e.preventDefault();
    void saveAll();
    return;
  }
  if (ctrl && e.code === 'Backquote') {
    e.preventDefault();
    e.stopPropagation();
    toggleTerminal();
    return;
  }
  if (
    e.altKey &&
    !ctrl &&
    (e.key === 'ArrowLeft' || e.key === 'ArrowRight') &&
    !inTerminal(focus)
  ) {
    e.preventDefault();
    void navigate(e.key === 'ArrowLeft' ? -1 : 1);
    return;
  }
  if (ctrl && !e.altKey && !inEditor(focus) && !inTerminal(focus)) {
    if (e.key === '=' || e.key === '+') changeSidebarZoom((z) => z + 0.1);
    else if (e.key === '-' || e.key === '_') changeSidebarZoom((z) => z - 0.1);
    else if (e.key === '0') changeSidebarZoom(() => 1);
    else return;
    e.preventDefault();
  }
}

export function FileViewerPage() {
  const t = useFvT();
  const root = useWorkspace((s) => s.workspaceRoot);
  const anyDirty = useWorkspace((s) => s.tabs.some(isDirty));
  const activeName = useWorkspace((s) => s.tabs.find((x) => x.path === s.activeTabPath)?.name);
  const drag = usePage((s) => (s.dragging ? (s.targetDir ?? '') : null));

  useEffect(() => {
    if (isMainWindow()) log.info('[FileViewer] 该页面设计为独立窗口使用');
    void useWorkspace.getState().refreshGitSummary();
    window.addEventListener('keydown', onKeyDown, true);
    const onFocus = () => scheduleGitSummary();
    window.addEventListener('focus', onFocus);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('focus', onFocus);
    };
  }, []);

  // Unsaved tabs come back from the last page and are kept as the user types.
  useEffect(() => keepUnsaved(), []);

  useEffect(() => {
    document.title = `${anyDirty ? '● ' : ''}${activeName ? `${activeName} - ` : ''}${t('文件查看器')}`;
  }, [anyDirty, activeName, t]);

  // The watcher follows the open folder.
  useEffect(() => {
    if (!root) return;
    const off = listenPayload<{ root: string; paths: string[] }>(
      'fv://fs-change',
      (p) => void onFsChange(p),
    );
    watchStart(root).catch((e) => console.error('[FileViewer] 启动文件监听失败:', e));
    return () => {
      off();
      void watchStop().catch(() => {});
    };
  }, [root]);

  // Native drags from other programs: enter and motion find the row under the pointer, the
  // drop imports.
  useEffect(() => {
    const over = (p: DragPayload) =>
      usePage.setState({ dragging: true, targetDir: dropDirAt(p?.position) });
    const offs = [
      listenPayload<DragPayload>('velmaro://drag-enter', over),
      listenPayload<DragPayload>('velmaro://drag-over', over),
      listenPayload('velmaro://drag-leave', () =>
        usePage.setState({ dragging: false, targetDir: null }),
      ),
      listenPayload<DragPayload>('velmaro://drag-drop', (p) => void importDropped(p?.paths ?? [])),
    ];
    // Files dragged over the page as DOM data are accepted as a copy, so the page never
    // navigates to a dropped file.
    const domOver = (e: DragEvent) => {
      if (!Array.from(e.dataTransfer?.types ?? []).includes('Files')) return;
      e.preventDefault();
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
      if (!usePage.getState().dragging) usePage.setState({ dragging: true });
    };
    const domLeave = (e: DragEvent) => {
      if (e.relatedTarget === null) usePage.setState({ dragging: false, targetDir: null });
    };
    const domDrop = (e: DragEvent) => {
      e.preventDefault();
    };
    window.addEventListener('dragover', domOver);
    window.addEventListener('dragenter', domOver);
    window.addEventListener('dragleave', domLeave);
    window.addEventListener('drop', domDrop);
    return () => {
      for (const off of offs) off();
      window.removeEventListener('dragover', domOver);
      window.removeEventListener('dragenter', domOver);
      window.removeEventListener('dragleave', domLeave);
      window.removeEventListener('drop', domDrop);
    };
  }, []);

  const banner =
    drag === null
      ? null
      : !root
        ? t('请先打开一个文件夹，再拖入文件')
        : drag
          ? t('释放以导入到「{{dir}}」', { dir: baseName(drag) })
          : t('释放以导入到工作区根目录');

  return (
    <Page data-testid="fileviewer">
      <TitleBar />
      <Middle>
        <ActivityBar />
        <Sidebar />
        <Main>
          <Toolbar />
          {root ? <EditorArea /> : <Welcome />}
          <TerminalArea />
        </Main>
      </Middle>
      <StatusBar />
      {banner && <DropBanner role="status">{banner}</DropBanner>}
    </Page>
  );
}
