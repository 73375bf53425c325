// Loads Monaco once, with its workers from Vite's worker imports. The editor's own texts are
// Chinese when the stored application language is Chinese at the moment the page loads.
import { readStoredLanguage } from '../../i18n/language';
import { formatXml } from '../xmlFormat';

export type Monaco = typeof import('monaco-editor');

let loading: Promise<Monaco> | null = null;
const chineseAtLoad = (readStoredLanguage() ?? navigator.language ?? '')
  .toLowerCase()
  .startsWith('zh');

async function load(): Promise<Monaco> {
  const [editorWorker, jsonWorker, cssWorker, htmlWorker, tsWorker] = await Promise.all([
    import('monaco-editor/editor/editor.worker.js?worker'),
    import('monaco-editor/language/json/json.worker.js?worker'),
    import('monaco-editor/language/css/css.worker.js?worker'),
    import('monaco-editor/language/html/html.worker.js?worker'),
    import('monaco-editor/language/typescript/ts.worker.js?worker'),
  ]);
  self.MonacoEnvironment = {
    getWorker(_id: string, label: string) {
      if (label === 'json') return new jsonWorker.default();
      if (label === 'css' || label === 'scss' || label === 'less') return new cssWorker.default();
      if (label === 'html' || label === 'handlebars' || label === 'razor')
        return new htmlWorker.default();
      if (label === 'typescript' || label === 'javascript') return new tsWorker.default();
      return new editorWorker.default();
    },
  };
  // The message set has to be in place before the editor's modules read it.
  if (chineseAtLoad) await import('monaco-editor/nls/lang/zh-cn.js');
  const monaco = await import('monaco-editor');
  monaco.languages.registerDocumentFormattingEditProvider('xml', {
    provideDocumentFormattingEdits(model) {
      const text = model.getValue();
      const formatted = formatXml(text);
      return formatted === text ? [] : [{ range: model.getFullModelRange(), text: formatted }];
    },
  });
  return monaco;
}

export function loadMonaco(): Promise<Monaco> {
  if (!loading) loading = load();
  return loading;
}
