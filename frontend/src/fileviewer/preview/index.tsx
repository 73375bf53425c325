// Plugs the document previews into the editor area. Each preview is its own script chunk, loaded
// the first time a file of its kind is shown.
import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from 'react';
import { registerPreview, type PreviewProps } from '../mounts';
import type { PreviewKind } from '../previewKind';
import { ChunkLoading } from './frame';

function onDemand(component: LazyExoticComponent<ComponentType<PreviewProps>>) {
  const Lazy = component;
  return function PreviewChunk(props: PreviewProps) {
    return (
      <Suspense fallback={<ChunkLoading />}>
        <Lazy {...props} />
      </Suspense>
    );
  };
}

const PREVIEWS: [PreviewKind, LazyExoticComponent<ComponentType<PreviewProps>>][] = [
  ['html', lazy(() => import('./HtmlPreview'))],
  ['md', lazy(() => import('./MarkdownPreview'))],
  ['image', lazy(() => import('./ImagePreview'))],
  ['pdf', lazy(() => import('./PdfPreview'))],
  ['doc', lazy(() => import('./office/DocPreview'))],
  ['ppt', lazy(() => import('./office/PptTextPreview'))],
  ['xlsx', lazy(() => import('./sheet/ExcelPreview'))],
  ['docx', lazy(() => import('./docframe/WordPreview'))],
  ['pptx', lazy(() => import('./docframe/PptPreview'))],
  ['dxf', lazy(() => import('./dxf/DxfPreview'))],
];

export function installPreviews(): void {
  for (const [kind, component] of PREVIEWS) registerPreview(kind, onDemand(component));
}
