// Commit tabs: the commit's header with its changed files as chips, and the whole patch in a
// read-only editor.
import { useEffect, useRef, useState } from 'react';
import styled, { useTheme } from 'styled-components';
import type * as MonacoNs from 'monaco-editor';
import { useFvT } from '../i18n';
import type { Tab } from '../store';
import { loadMonaco, type Monaco } from '../editor/monaco';
import type { FvGitCommitDetail } from './api';
import { letterColor, relativeTime, splitPath } from './logic';
import { openWorkingFile } from './panel';
import { View } from './styles';

const Header = styled.div`
  flex: none;
  display: flex;
  flex-direction: column;
  gap: 6px;
  padding: 10px 14px;
  border-bottom: 1px solid ${({ theme }) => theme.border};
  font-size: 12px;
  color: ${({ theme }) => theme.textSecondary};
  h3 {
    margin: 0;
    font-size: 14px;
    font-weight: 600;
    color: ${({ theme }) => theme.text};
  }
  .meta {
    display: flex;
    gap: 12px;
  }
  .hash {
    font-family: Consolas, 'Courier New', monospace;
    color: ${({ theme }) => theme.primary};
  }
  .chips {
    display: flex;
    flex-wrap: wrap;
    gap: 4px;
    max-height: 72px;
    overflow: auto;
  }
`;

const Chip = styled.button`
  display: inline-flex;
  align-items: center;
  gap: 4px;
  padding: 1px 8px;
  border: 1px solid ${({ theme }) => theme.border};
  border-radius: 10px;
  background: ${({ theme }) => theme.surfaceSoft};
  color: ${({ theme }) => theme.text};
  font: inherit;
  font-size: 11px;
  cursor: pointer;
  b {
    font-family: Consolas, 'Courier New', monospace;
  }
  &:hover {
    border-color: ${({ theme }) => theme.primary};
  }
`;

let diffLanguage = false;

/** The patch colouring: added, removed, hunk and header lines. */
function ensureDiffLanguage(monaco: Monaco): void {
  if (diffLanguage) return;
  diffLanguage = true;
  if (monaco.languages.getLanguages().some((l) => l.id === 'diff')) return;
  monaco.languages.register({ id: 'diff' });
  monaco.languages.setMonarchTokensProvider('diff', {
    tokenizer: {
      root: [
        [/^(diff --git|index |--- |\+\+\+ ).*$/, 'keyword'],
        [/^@@.*$/, 'type'],
        [/^\+.*$/, 'string'],
        [/^-.*$/, 'invalid'],
        [/^.*$/, ''],
      ],
    },
  });
}

function Patch({ text }: { text: string }) {
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<MonacoNs.editor.IStandaloneCodeEditor | null>(null);
  const monacoRef = useRef<Monaco | null>(null);
  const [ready, setReady] = useState(false);
  const dark = useTheme().mode === 'dark';

  useEffect(() => {
    let disposed = false;
    void loadMonaco().then((monaco) => {
      if (disposed || !host.current) return;
      ensureDiffLanguage(monaco);
      monacoRef.current = monaco;
      editor.current = monaco.editor.create(host.current, {
        model: monaco.editor.createModel('', 'diff'),
        readOnly: true,
        minimap: { enabled: false },
        automaticLayout: true,
        scrollBeyondLastLine: false,
        fontSize: 13,
      });
      setReady(true);
    });
    return () => {
      disposed = true;
      const model = editor.current?.getModel();
      editor.current?.dispose();
      model?.dispose();
    };
  }, []);

  useEffect(() => {
    monacoRef.current?.editor.setTheme(dark ? 'vs-dark' : 'vs');
  }, [dark, ready]);

  useEffect(() => {
    const model = editor.current?.getModel();
    if (ready && model && model.getValue() !== text) model.setValue(text);
  }, [ready, text]);

  return <div ref={host} data-testid="commit-patch" style={{ flex: 1, minHeight: 0 }} />;
}

export function CommitView({ tab }: { tab: Tab }) {
  const t = useFvT();
  const detail = tab.commitDetail as FvGitCommitDetail | undefined;
  if (!detail) return null;
  return (
    <View data-testid="commit-view">
      <Header>
        <h3>{detail.subject}</h3>
        <div className="meta">
          <span className="hash">{detail.hash.slice(0, 10)}</span>
          <span>{detail.author}</span>
          <span>{relativeTime(detail.timestamp, Date.now(), t)}</span>
        </div>
        <div className="chips">
          {detail.files.map((f) => (
            <Chip
              key={f.path}
              type="button"
              title={t('{{path}}（点击打开当前文件）', { path: f.path })}
              onClick={() => void openWorkingFile(f.path)}
            >
              <b style={{ color: letterColor(f.status) }}>{f.status}</b>
              {splitPath(f.path).name}
            </Chip>
          ))}
        </div>
      </Header>
      <Patch text={tab.content} />
    </View>
  );
}
