// The one Monaco editor of the page: a model per file tab, addressed by the file's path.
import { useEffect, useRef, useState } from 'react';
import { useTheme } from 'styled-components';
import type * as MonacoNs from 'monaco-editor';
import { setEditorHandle } from '../editorBridge';
import { languageOf } from '../languages';
import { isEditable, useWorkspace, type Tab } from '../store';
import { requestCloseTabs, saveTab } from '../tabActions';
import { loadMonaco, type Monaco } from './monaco';
import { attachTypeSupport } from './typeSupport/setup';

export const LARGE_FILE = 512000;
const FONT_SIZE = 13;

const BASE_OPTIONS: MonacoNs.editor.IStandaloneEditorConstructionOptions = {
  fontSize: FONT_SIZE,
  fontFamily: "Consolas, 'Courier New', 'Microsoft YaHei', monospace",
  minimap: { enabled: true },
  wordWrap: 'off',
  scrollBeyondLastLine: false,
  automaticLayout: true,
  renderWhitespace: 'selection',
  tabSize: 2,
  smoothScrolling: true,
  cursorSmoothCaretAnimation: 'on',
  cursorBlinking: 'smooth',
  scrollbar: { verticalScrollbarSize: 10, horizontalScrollbarSize: 10 },
  mouseWheelZoom: true,
  dropIntoEditor: { enabled: false },
  quickSuggestions: { other: true, comments: false, strings: false },
  suggestOnTriggerCharacters: true,
  tabCompletion: 'on',
  wordBasedSuggestions: 'matchingDocuments',
  suggest: {
    localityBonus: true,
    preview: true,
    previewMode: 'subwordSmart',
    showStatusBar: true,
    showInlineDetails: true,
    shareSuggestSelections: true,
    filterGraceful: true,
  },
  parameterHints: { enabled: true, cycle: true },
  inlayHints: { enabled: 'on' },
  hover: { enabled: 'on', delay: 200 },
  colorDecorators: true,
  autoClosingBrackets: 'languageDefined',
  autoClosingQuotes: 'languageDefined',
  autoSurround: 'languageDefined',
  autoClosingOvertype: 'auto',
  occurrencesHighlight: 'singleFile',
  selectionHighlight: true,
  codeLens: true,
  links: true,
  bracketPairColorization: { enabled: true },
  guides: { indentation: true, bracketPairs: false },
  matchBrackets: 'always',
  folding: true,
};

// Models keep Monaco's large-file optimisations, on by default; the editor drops the rest.
type Options = MonacoNs.editor.IEditorOptions & MonacoNs.editor.IGlobalEditorOptions;

const LARGE_OPTIONS: Options = {
  quickSuggestions: false,
  suggestOnTriggerCharacters: false,
  tabCompletion: 'off',
  wordBasedSuggestions: 'off',
  suggest: { showWords: false },
  parameterHints: { enabled: false },
  hover: { enabled: 'off' },
  inlayHints: { enabled: 'off' },
  colorDecorators: false,
  occurrencesHighlight: 'off',
  selectionHighlight: false,
  codeLens: false,
  links: false,
  minimap: { enabled: false },
  renderWhitespace: 'none',
  bracketPairColorization: { enabled: false },
  guides: { indentation: false, bracketPairs: false },
  matchBrackets: 'never',
  folding: false,
  smoothScrolling: false,
};

function optionsFor(tab: Tab, editable: boolean): Options {
  const large = tab.size > LARGE_FILE;
  // The font stays as the user zoomed it.
  const base: Options = { ...(large ? LARGE_OPTIONS : BASE_OPTIONS) };
  delete base.fontSize;
  delete base.fontFamily;
  return { ...base, readOnly: !editable || tab.truncated };
}

export function MonacoView({ hidden }: { hidden: boolean }) {
  const host = useRef<HTMLDivElement>(null);
  const editorRef = useRef<MonacoNs.editor.IStandaloneCodeEditor | null>(null);
  const monacoRef = useRef<Monaco | null>(null);
  const models = useRef(new Map<string, MonacoNs.editor.ITextModel>());
  const shownPath = useRef<string | null>(null);
  const applying = useRef(false);
  // The text the editor itself last handed to the store: no need to compare it back.
  const pushed = useRef<string | null>(null);
  const theme = useTheme();
  const dark = theme.mode === 'dark';

  const active = useWorkspace((s) =>
    s.tabs.find((t) => t.path === s.activeTabPath && t.kind !== 'commit'),
  );
  const editable = useWorkspace((s) => {
    const t = s.tabs.find((x) => x.path === s.activeTabPath);
    return t ? isEditable(t, s.viewModes) : false;
  });
  const tabPaths = useWorkspace((s) => s.tabs.map((t) => t.path).join('\n'));
  const [ready, setReady] = useState(false);

  useEffect(() => {
    let disposed = false;
    let detachTypes: (() => void) | null = null;
    const showsActiveTab = () => shownPath.current === useWorkspace.getState().activeTabPath;
    void loadMonaco().then((monaco) => {
      if (disposed || !host.current) return;
      monacoRef.current = monaco;
      const editor = monaco.editor.create(host.current, { ...BASE_OPTIONS, model: null });
      editorRef.current = editor;
      const { KeyMod, KeyCode } = monaco;
      editor.addCommand(
        KeyMod.CtrlCmd | KeyCode.KeyS,
        () => void saveTab(useWorkspace.getState().activeTabPath),
      );
      editor.addCommand(KeyMod.CtrlCmd | KeyCode.KeyW, () => {
        const p = useWorkspace.getState().activeTabPath;
        if (p) void requestCloseTabs([p]);
      });
      editor.addCommand(KeyMod.CtrlCmd | KeyMod.Alt | KeyCode.Space, () =>
        editor.trigger('keyboard', 'editor.action.triggerSuggest', {}),
      );
      const zoom = (delta: number | null) => {
        const size = editor.getOption(monaco.editor.EditorOption.fontSize);
        editor.updateOptions({
          fontSize: delta === null ? FONT_SIZE : Math.max(6, Math.min(40, size + delta)),
        });
      };
      for (const key of [KeyCode.Equal, KeyCode.NumpadAdd])
        editor.addCommand(KeyMod.CtrlCmd | key, () => zoom(1));
      editor.addCommand(KeyMod.CtrlCmd | KeyMod.Shift | KeyCode.Equal, () => zoom(1));
      for (const key of [KeyCode.Minus, KeyCode.NumpadSubtract])
        editor.addCommand(KeyMod.CtrlCmd | key, () => zoom(-1));
      editor.addCommand(KeyMod.CtrlCmd | KeyCode.Digit0, () => zoom(null));
      editor.onDidChangeModelContent(() => {
        if (applying.current) return;
        const p = shownPath.current;
        const model = editor.getModel();
        if (!p || !model) return;
        pushed.current = model.getValue();
        useWorkspace.getState().updateTabContent(p, pushed.current);
      });
      editor.onDidChangeCursorPosition((e) => {
        // The store keeps the cursor of the active tab: a tab just opened or switched to is
        // not on screen until the next render, and the old model's caret is not its cursor.
        if (applying.current || !showsActiveTab()) return;
        useWorkspace
          .getState()
          .setCursor({ line: e.position.lineNumber, column: e.position.column });
      });
      setEditorHandle({
        reveal(c) {
          // A tab not on screen yet takes its stored cursor when its model is shown; moving
          // the old model's caret here would clamp the line to that file's length.
          editor.focus();
          if (!showsActiveTab()) return;
          editor.setPosition({ lineNumber: c.line, column: c.column });
          editor.revealPositionInCenterIfOutsideViewport({ lineNumber: c.line, column: c.column });
        },
        focus: () => editor.focus(),
        blur: () => (document.activeElement as HTMLElement | null)?.blur(),
      });
      detachTypes = attachTypeSupport(monaco, editor);
      setReady(true);
    });
    const owned = models.current;
    return () => {
      disposed = true;
      setEditorHandle(null);
      detachTypes?.();
      editorRef.current?.dispose();
      for (const m of owned.values()) m.dispose();
      owned.clear();
    };
  }, [setReady]);

  useEffect(() => {
    monacoRef.current?.editor.setTheme(dark ? 'vs-dark' : 'vs');
  }, [dark, ready]);

  // Show the active tab's model, with its text brought in line with the store.
  useEffect(() => {
    const editor = editorRef.current;
    const monaco = monacoRef.current;
    if (!ready || !editor || !monaco) return;
    if (!active) {
      shownPath.current = null;
      editor.setModel(null);
      return;
    }
    const large = active.size > LARGE_FILE;
    let model = models.current.get(active.path);
    if (!model) {
      const uri = monaco.Uri.file(active.filePath || active.path).with({
        query: active.kind === 'diff' ? active.path : '',
      });
      model =
        monaco.editor.getModel(uri) ??
        monaco.editor.createModel(
          active.content,
          large ? 'plaintext' : languageOf(active.name),
          uri,
        );
      models.current.set(active.path, model);
    }
    applying.current = true;
    try {
      const fromEditor = editor.getModel() === model && active.content === pushed.current;
      if (!fromEditor && model.getValue() !== active.content) model.setValue(active.content);
      if (editor.getModel() !== model) {
        editor.setModel(model);
        const c = active.cursor ?? { line: 1, column: 1 };
        editor.setPosition({ lineNumber: c.line, column: c.column });
        editor.revealPositionInCenterIfOutsideViewport({ lineNumber: c.line, column: c.column });
      }
      shownPath.current = active.path;
    } finally {
      applying.current = false;
    }
    editor.updateOptions(optionsFor(active, editable));
  }, [ready, active, editable]);

  // Models of closed tabs go on the next turn, never the one on screen.
  useEffect(() => {
    const open = new Set(tabPaths.split('\n'));
    const timer = setTimeout(() => {
      for (const [path, model] of models.current) {
        if (open.has(path) || editorRef.current?.getModel() === model) continue;
        model.dispose();
        models.current.delete(path);
      }
    }, 0);
    return () => clearTimeout(timer);
  }, [tabPaths]);

  return (
    <div
      ref={host}
      data-testid="monaco-host"
      style={{ flex: 1, minHeight: 0, display: hidden ? 'none' : 'block' }}
    />
  );
}
