// The one Monaco editor of the page: a model per file tab, addressed by the file's path.
import { useEffect, useRef, useState } from 'react';
import { useTheme } from 'styled-components';
import type * as MonacoNs from 'monaco-editor';
import { setEditorHandle } from '../editorBridge';
import { languageOf } from '../languages';
import { isDirty, isEditable, useWorkspace, type Tab } from '../store';
import { requestCloseTabs, saveTab } from '../tabActions';
import { loadMonaco, type Monaco } from './monaco';
import { attachTypeSupport } from './typeSupport/setup';
import editorOptions from './editorOptions.json';

export const LARGE_FILE = 512000;

// Shared with the bare page the benchmarks measure against, so both run Monaco alike.
const OPTIONS = editorOptions as unknown as {
  editor: MonacoNs.editor.IStandaloneEditorConstructionOptions;
  largeFile: Options;
  largeFileModel: MonacoNs.editor.ITextModelUpdateOptions;
};
const BASE_OPTIONS = OPTIONS.editor;
const FONT_SIZE = BASE_OPTIONS.fontSize ?? 13;

type Options = MonacoNs.editor.IEditorOptions & MonacoNs.editor.IGlobalEditorOptions;

// Models keep Monaco's large-file optimisations, on by default; the editor drops the rest, and
// a large model stops pairing brackets, which it would otherwise redo on every key.
const LARGE_OPTIONS = OPTIONS.largeFile;
const LARGE_MODEL_OPTIONS = OPTIONS.largeFileModel;
// The store's text of the tab on screen catches up once typing pauses this long.
const SYNC_AFTER_MS = 1000;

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
  // The model on screen is the tab's text; the store gets a copy only when the tab turns dirty
  // or clean, when typing pauses, when another tab is shown and before anything reads it
  // (flushEditorText), so a key in a large file neither copies the whole text nor re-renders
  // the page. `unsynced`: the model on screen is ahead of the store.
  const unsynced = useRef(false);
  // Per tab, the store's text that its model holds or is ahead of: no need to compare it back.
  const known = useRef(new Map<string, string>());
  const largeModels = useRef(new WeakSet<MonacoNs.editor.ITextModel>());
  const syncTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const shownOptions = useRef('');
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
  const syncShown = useRef(() => {});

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
        const model = editor.getModel();
        if (model && largeModels.current.has(model)) model.updateOptions(LARGE_MODEL_OPTIONS);
      };
      for (const key of [KeyCode.Equal, KeyCode.NumpadAdd])
        editor.addCommand(KeyMod.CtrlCmd | key, () => zoom(1));
      editor.addCommand(KeyMod.CtrlCmd | KeyMod.Shift | KeyCode.Equal, () => zoom(1));
      for (const key of [KeyCode.Minus, KeyCode.NumpadSubtract])
        editor.addCommand(KeyMod.CtrlCmd | key, () => zoom(-1));
      editor.addCommand(KeyMod.CtrlCmd | KeyCode.Digit0, () => zoom(null));
      const sync = () => {
        clearTimeout(syncTimer.current);
        const p = shownPath.current;
        const model = editor.getModel();
        if (!unsynced.current || !p || !model) return;
        unsynced.current = false;
        const text = model.getValue();
        known.current.set(p, text);
        useWorkspace.getState().updateTabContent(p, text);
      };
      syncShown.current = sync;
      editor.onDidChangeModelContent(() => {
        if (applying.current) return;
        const p = shownPath.current;
        const model = editor.getModel();
        const tab = useWorkspace.getState().tabs.find((t) => t.path === p);
        if (!p || !model || !tab) return;
        unsynced.current = true;
        // Dirty exactly when the text differs from the saved one; lengths settle most keys.
        const saved = tab.savedContent;
        const dirty = model.getValueLength() !== saved.length || model.getValue() !== saved;
        if (dirty !== isDirty(tab)) sync();
        else {
          clearTimeout(syncTimer.current);
          syncTimer.current = setTimeout(sync, SYNC_AFTER_MS);
        }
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
        flush: sync,
      });
      detachTypes = attachTypeSupport(monaco, editor);
      setReady(true);
    });
    const owned = models.current;
    return () => {
      disposed = true;
      syncShown.current();
      syncShown.current = () => {};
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
    // The tab leaving the screen hands its text over first.
    if (shownPath.current !== (active?.path ?? null)) syncShown.current();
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
      known.current.set(active.path, active.content);
      if (large) largeModels.current.add(model);
    }
    applying.current = true;
    try {
      const shown = editor.getModel() === model;
      if (known.current.get(active.path) !== active.content) {
        // Written from outside the editor (a reload, an encoding switch, the diff view).
        if (model.getValue() !== active.content) model.setValue(active.content);
        known.current.set(active.path, active.content);
        if (shown) {
          unsynced.current = false;
          clearTimeout(syncTimer.current);
        }
      }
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
    // Options only when they change: each call goes through Monaco's configuration service.
    const options = optionsFor(active, editable);
    const key = JSON.stringify(options);
    if (key !== shownOptions.current) {
      shownOptions.current = key;
      editor.updateOptions(options);
    }
    // After the options, which hand the models the editor's bracket settings again.
    if (large) model.updateOptions(LARGE_MODEL_OPTIONS);
  }, [ready, active, editable]);

  // Models of closed tabs go on the next turn, never the one on screen.
  useEffect(() => {
    const open = new Set(tabPaths.split('\n'));
    const timer = setTimeout(() => {
      for (const [path, model] of models.current) {
        if (open.has(path) || editorRef.current?.getModel() === model) continue;
        model.dispose();
        models.current.delete(path);
        known.current.delete(path);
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
