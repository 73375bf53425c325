// Comparison tabs ("diff" kind): two sides in Monaco's diff editor. A working-tree comparison
// may be edited on the right and saved with Ctrl+S; the others are read-only.
import { useEffect, useRef, useState } from 'react';
import styled, { useTheme } from 'styled-components';
import type * as MonacoNs from 'monaco-editor';
import { useFvT } from '../i18n';
import { languageOf } from '../languages';
import { relativePath } from '../paths';
import { isEditable, useWorkspace, type Tab } from '../store';
import { saveTab } from '../tabActions';
import { loadMonaco, type Monaco } from '../editor/monaco';
import { Head, Note, View } from './styles';

const Binary = styled.div`
  flex: 1;
  display: flex;
  flex-direction: column;
  align-items: center;
  justify-content: center;
  gap: 8px;
  color: ${({ theme }) => theme.textSecondary};
  strong {
    color: ${({ theme }) => theme.text};
  }
`;

function DiffEditor({ tab, editable }: { tab: Tab; editable: boolean }) {
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<MonacoNs.editor.IStandaloneDiffEditor | null>(null);
  const monacoRef = useRef<Monaco | null>(null);
  const [ready, setReady] = useState(false);
  const dark = useTheme().mode === 'dark';
  const shown = useRef<string | null>(null);

  useEffect(() => {
    let disposed = false;
    void loadMonaco().then((monaco) => {
      if (disposed || !host.current) return;
      monacoRef.current = monaco;
      const e = monaco.editor.createDiffEditor(host.current, {
        automaticLayout: true,
        renderSideBySide: true,
        originalEditable: false,
        scrollBeyondLastLine: false,
        minimap: { enabled: false },
        fontSize: 13,
      });
      const modified = e.getModifiedEditor();
      modified.addCommand(monaco.KeyMod.CtrlCmd | monaco.KeyCode.KeyS, () => {
        void saveTab(useWorkspace.getState().activeTabPath);
      });
      modified.onDidChangeModelContent(() => {
        const path = shown.current;
        const model = modified.getModel();
        if (!path || !model) return;
        const text = model.getValue();
        const now = useWorkspace.getState().tabs.find((t) => t.path === path);
        if (now && now.content !== text) useWorkspace.getState().updateTabContent(path, text);
      });
      editor.current = e;
      setReady(true);
    });
    return () => {
      disposed = true;
      const e = editor.current;
      const model = e?.getModel();
      e?.dispose();
      model?.original.dispose();
      model?.modified.dispose();
    };
  }, []);

  useEffect(() => {
    monacoRef.current?.editor.setTheme(dark ? 'vs-dark' : 'vs');
  }, [dark, ready]);

  // New models when another tab is shown; the right side follows the store otherwise.
  useEffect(() => {
    const e = editor.current;
    const monaco = monacoRef.current;
    if (!ready || !e || !monaco) return;
    const old = e.getModel();
    if (shown.current !== tab.path || !old) {
      const language = languageOf(tab.filePath || tab.name);
      const original = monaco.editor.createModel(String(tab.original ?? ''), language);
      const modified = monaco.editor.createModel(tab.content, language);
      shown.current = tab.path;
      e.setModel({ original, modified });
      old?.original.dispose();
      old?.modified.dispose();
    } else {
      if (old.original.getValue() !== String(tab.original ?? ''))
        old.original.setValue(String(tab.original ?? ''));
      if (old.modified.getValue() !== tab.content) old.modified.setValue(tab.content);
    }
    e.getModifiedEditor().updateOptions({ readOnly: !editable });
  }, [ready, tab.path, tab.content, tab.original, tab.filePath, tab.name, editable]);

  return <div ref={host} data-testid="diff-editor" style={{ flex: 1, minHeight: 0 }} />;
}

export function DiffView({ tab }: { tab: Tab }) {
  const t = useFvT();
  const root = useWorkspace((s) => s.workspaceRoot);
  const editable = useWorkspace((s) => isEditable(tab, s.viewModes));
  const fromCommit = typeof tab.diffTo === 'string';
  const rel = relativePath(tab.filePath, root);
  return (
    <View data-testid="diff-view">
      <Head>
        {fromCommit ? (
          <strong>
            {t(String(tab.diffFrom))} → {String(tab.diffTo)}
          </strong>
        ) : (
          <strong>{tab.staged ? t('暂存区') : t('工作区')} vs HEAD</strong>
        )}
        {editable && <span className="hint">{t('右侧可直接编辑 · Ctrl+S 保存')}</span>}
        <span className="path" title={tab.filePath}>
          {rel}
        </span>
      </Head>
      {tab.isBinary ? (
        <Binary role="note">
          <strong>{t('二进制文件，无法以文本方式对比')}</strong>
          {fromCommit && <span>{t('提交之间只显示「已修改」，无法逐行比对内容。')}</span>}
        </Binary>
      ) : (
        <>
          {tab.truncated && (
            <Note $warn role="note">
              {t('文件过大，差异内容已截断，仅显示前 2 MB。')}
            </Note>
          )}
          <DiffEditor tab={tab} editable={editable} />
        </>
      )}
    </View>
  );
}
