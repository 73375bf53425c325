// Which file names are shown as a document preview instead of the editor.
import { extensionOf } from './languages';

export type PreviewKind =
  'image' | 'pdf' | 'docx' | 'doc' | 'xlsx' | 'pptx' | 'ppt' | 'dxf' | 'md' | 'html';

const KINDS: Record<string, PreviewKind> = {
  png: 'image',
  jpg: 'image',
  jpeg: 'image',
  gif: 'image',
  webp: 'image',
  bmp: 'image',
  ico: 'image',
  avif: 'image',
  tiff: 'image',
  pdf: 'pdf',
  docx: 'docx',
  doc: 'doc',
  xlsx: 'xlsx',
  xls: 'xlsx',
  pptx: 'pptx',
  ppt: 'ppt',
  dxf: 'dxf',
  md: 'md',
  html: 'html',
  htm: 'html',
  xhtml: 'html',
};

export function previewKindOf(fileName: string): PreviewKind | null {
  return KINDS[extensionOf(fileName)] ?? null;
}

export type ViewMode = 'preview' | 'edit';
