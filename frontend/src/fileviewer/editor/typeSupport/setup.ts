// Wires the type lookup into Monaco: the language-service defaults, the analysis of the shown
// model, go-to-definition into the file viewer's tabs, and suggestions after a dot.
import type * as MonacoNs from 'monaco-editor';
import { invokeCommand } from '../../../platform';
import { useWorkspace } from '../../store';
import { openFileWithNav } from '../../tabActions';
import type { Monaco } from '../monaco';
import { NODE_GLOBALS, NODE_GLOBALS_URI } from './nodeGlobals';
import { normalizePath, targetPath } from './paths';
import { createDebounce, createTypeService, type TypeService } from './service';

export const ANALYSIS_DELAY = 600;
const DOT_RETRIES = [120, 380, 900];
/** Module lookups that fail for imports the page cannot feed (assets, untyped packages, …). */
export const IGNORED_DIAGNOSTICS = [
  2307, 2792, 7016, 2686, 1259, 1479, 6182, 2580, 2591, 2503, 2688, 6133, 6196, 7044,
];

type Editor = MonacoNs.editor.IStandaloneCodeEditor;

let service: TypeService | null = null;

/** Sets the defaults once and answers the page's one type service. */
function serviceFor(monaco: Monaco): TypeService {
  if (service) return service;
  const { typescriptDefaults, javascriptDefaults, ScriptTarget, ModuleKind } = monaco.typescript;
  const { ModuleResolutionKind, JsxEmit } = monaco.typescript;
  const both = [typescriptDefaults, javascriptDefaults];
  for (const defaults of both) {
    defaults.setCompilerOptions({
      target: ScriptTarget.ES2020,
      module: ModuleKind.ESNext,
      moduleResolution: ModuleResolutionKind.NodeJs,
      jsx: JsxEmit.ReactJSX,
      allowNonTsExtensions: true,
      allowJs: true,
      esModuleInterop: true,
      allowSyntheticDefaultImports: true,
      resolveJsonModule: true,
      skipLibCheck: true,
      strict: false,
      noEmit: true,
    });
    defaults.setDiagnosticsOptions({
      noSemanticValidation: false,
      noSyntaxValidation: false,
      diagnosticCodesToIgnore: IGNORED_DIAGNOSTICS,
    });
    defaults.setInlayHintsOptions({
      includeInlayParameterNameHints: 'all',
      includeInlayParameterNameHintsWhenArgumentMatchesName: false,
      includeInlayFunctionParameterTypeHints: false,
      includeInlayVariableTypeHints: false,
      includeInlayPropertyDeclarationTypeHints: false,
      includeInlayFunctionLikeReturnTypeHints: false,
      includeInlayEnumMemberValueHints: false,
    });
    defaults.addExtraLib(NODE_GLOBALS, NODE_GLOBALS_URI);
  }
  service = createTypeService({
    invoke: (command, args) => invokeCommand(command, args),
    addLibrary(content, uri) {
      for (const defaults of both) defaults.addExtraLib(content, uri);
    },
  });
  registerDefinitionOpener(monaco, service);
  dropNonFileDiagnostics(monaco);
  return service;
}

/** Definition targets open as tabs of the file viewer; a synthesized copy opens its real file. */
function registerDefinitionOpener(monaco: Monaco, types: TypeService): void {
  const opening = new Set<string>();
  monaco.editor.registerEditorOpener({
    openCodeEditor(_source, resource, where) {
      const path = targetPath(resource);
      if (!path) return false;
      const real = types.realPath(path);
      const model = monaco.editor.getModel(resource);
      const shown = monaco.editor.getEditors().some((e) => e.getModel() === model);
      const isTab = useWorkspace.getState().tabs.some((t) => (t.filePath || t.path) === path);
      // A library model made only to show the target; a tab's own model stays.
      if (model && !shown && !isTab) model.dispose();
      const line = where
        ? 'startLineNumber' in where
          ? where.startLineNumber
          : where.lineNumber
        : 1;
      const column = where ? ('startColumn' in where ? where.startColumn : where.column) : 1;
      const key = `${real}:${line}:${column}`;
      if (opening.has(key)) return true;
      opening.add(key);
      void openFileWithNav(real, line, column).finally(() => opening.delete(key));
      return true;
    },
  });
}

/** Views that are not files (diffs) show no diagnostics: their text has no project around it. */
function dropNonFileDiagnostics(monaco: Monaco): void {
  monaco.editor.onDidChangeMarkers((uris) => {
    for (const uri of uris) {
      if (uri.scheme !== 'inmemory') continue;
      const model = monaco.editor.getModel(uri);
      if (!model) continue;
      for (const owner of ['typescript', 'javascript'])
        if (monaco.editor.getModelMarkers({ resource: uri, owner }).length > 0)
          monaco.editor.setModelMarkers(model, owner, []);
    }
  });
}

const analysed = new WeakSet<MonacoNs.editor.ITextModel>();
const isScript = (language: string) => language === 'typescript' || language === 'javascript';

/** Attaches type support to the page's editor; the answer undoes it. */
export function attachTypeSupport(monaco: Monaco, editor: Editor): () => void {
  const types = serviceFor(monaco);

  const analysis = createDebounce(ANALYSIS_DELAY, () => {
    const model = editor.getModel();
    if (!model || !isScript(model.getLanguageId())) return;
    if (!analysed.has(model)) {
      analysed.add(model);
      void warmUp(monaco, model);
    }
    const path = normalizePath(model.uri.toString(true));
    void types.analyse(path, model.getValue(), model.getLanguageId()).catch(() => {});
  });

  const retries: ReturnType<typeof setTimeout>[] = [];
  const cancelRetries = () => retries.splice(0).forEach(clearTimeout);
  const suggestIfAfterDot = () => {
    const model = editor.getModel();
    const pos = editor.getPosition();
    if (!model || !pos || !editor.hasTextFocus()) return;
    const suggestVisible = editor.getContainerDomNode().querySelector('.suggest-widget.visible');
    if (suggestVisible) return;
    const before = model.getValueInRange({
      startLineNumber: pos.lineNumber,
      startColumn: 1,
      endLineNumber: pos.lineNumber,
      endColumn: pos.column,
    });
    if (before.endsWith('.')) editor.trigger('fileviewer', 'editor.action.triggerSuggest', {});
  };

  const subscriptions = [
    editor.onDidChangeModel(() => analysis.schedule()),
    editor.onDidChangeModelContent((e) => {
      analysis.schedule();
      const model = editor.getModel();
      if (!model || !isScript(model.getLanguageId())) return;
      if (e.changes.length !== 1 || !e.changes[0].text.endsWith('.')) return;
      cancelRetries();
      for (const ms of DOT_RETRIES) retries.push(setTimeout(suggestIfAfterDot, ms));
    }),
    editor.onMouseDown((e) => {
      const ev = e.event;
      if (!(ev.ctrlKey || ev.metaKey) || ev.altKey || ev.shiftKey) return;
      if (e.target.type !== monaco.editor.MouseTargetType.CONTENT_TEXT || !e.target.position)
        return;
      editor.setPosition(e.target.position);
      editor.trigger('fileviewer', 'editor.action.revealDefinition', {});
    }),
  ];
  analysis.schedule();
  return () => {
    analysis.cancel();
    cancelRetries();
    for (const s of subscriptions) s.dispose();
  };
}

/** Starts the worker's program for a model at once, so the first hover does not wait for it. */
async function warmUp(monaco: Monaco, model: MonacoNs.editor.ITextModel): Promise<void> {
  try {
    const getWorker =
      model.getLanguageId() === 'javascript'
        ? monaco.typescript.getJavaScriptWorker
        : monaco.typescript.getTypeScriptWorker;
    const worker = await (await getWorker())(model.uri);
    await worker.getCompletionsAtPosition(model.uri.toString(), 0);
  } catch {
    // Only a head start; the service starts on its own at the first request.
  }
}
