// What the attachment viewer shows and how it gets the bytes. Only data:, blob:, http(s) and bare
// base64 sources are read; the viewer never reads a local path, so a message cannot make the
// window open a file of the user's disk.

export interface AttachmentSource {
  name: string;
  mime?: string;
  src: string;
  /** Sent only when `src` is an http(s) URL. */
  headers?: Record<string, string>;
}

export type ViewerKind =
  'image' | 'pdf' | 'legacy-doc' | 'docx' | 'sheet' | 'markdown' | 'text' | 'unsupported';

const IMAGE_EXT = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg', 'avif', 'ico'];
const TEXT_EXT = [
  'txt',
  'log',
  'json',
  'xml',
  'yaml',
  'yml',
  'ini',
  'cfg',
  'conf',
  'env',
  'ts',
  'tsx',
  'js',
  'jsx',
  'css',
  'scss',
  'less',
  'html',
  'htm',
  'sh',
  'bat',
  'ps1',
  'py',
  'java',
  'go',
  'rs',
  'c',
  'cpp',
  'h',
  'hpp',
  'sql',
];
const DOCX_MIME = [
  'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  'application/vnd.openxmlformats-officedocument.wordprocessingml.template',
];
const XLSX_MIME = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

const STANDARD_MIME: Record<string, string> = {
  pdf: 'application/pdf',
  docx: DOCX_MIME[0],
  doc: 'application/msword',
  xlsx: XLSX_MIME,
  xls: 'application/vnd.ms-excel',
  csv: 'text/csv',
  md: 'text/markdown',
  markdown: 'text/markdown',
  txt: 'text/plain',
};

/** Text after the last "." of the name, without query or fragment, lower-case. */
export function extensionOf(name: string): string {
  const base = name.split(/[?#]/)[0];
  const dot = base.lastIndexOf('.');
  return dot < 0 ? '' : base.slice(dot + 1).toLowerCase();
}

function kindOfMime(mime: string): ViewerKind | null {
  const m = mime.toLowerCase().split(';')[0].trim();
  if (m.startsWith('image/')) return 'image';
  if (m === 'application/pdf') return 'pdf';
  if (m === 'application/msword') return 'legacy-doc';
  if (DOCX_MIME.includes(m)) return 'docx';
  if (m === XLSX_MIME || m === 'application/vnd.ms-excel' || m === 'text/csv') return 'sheet';
  if (m === 'text/markdown' || m === 'text/x-markdown') return 'markdown';
  if (m.startsWith('text/')) return 'text';
  return null;
}

function kindOfExtension(ext: string): ViewerKind {
  if (IMAGE_EXT.includes(ext)) return 'image';
  if (ext === 'pdf') return 'pdf';
  if (ext === 'doc') return 'legacy-doc';
  if (ext === 'docx') return 'docx';
  if (['xlsx', 'xls', 'csv'].includes(ext)) return 'sheet';
  if (ext === 'md' || ext === 'markdown') return 'markdown';
  if (TEXT_EXT.includes(ext)) return 'text';
  return 'unsupported';
}

/** The MIME type first, the name's extension second. */
export function viewerKind(name: string, mime?: string): ViewerKind {
  return (mime && kindOfMime(mime)) || kindOfExtension(extensionOf(name));
}

export function guessMime(name: string): string {
  const ext = extensionOf(name);
  if (IMAGE_EXT.includes(ext))
    return ext === 'svg' ? 'image/svg+xml' : ext === 'jpg' ? 'image/jpeg' : `image/${ext}`;
  if (STANDARD_MIME[ext]) return STANDARD_MIME[ext];
  if (TEXT_EXT.includes(ext)) return 'text/plain';
  return 'application/octet-stream';
}

/** Size in the viewer: rounded from 100 up (and in bytes), else one decimal. */
export function viewerSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 B';
  const units = [' B', ' KB', ' MB', ' GB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return (value >= 100 || unit === 0 ? String(Math.round(value)) : value.toFixed(1)) + units[unit];
}

export type SourceForm = 'data' | 'blob' | 'http' | 'base64' | 'local';

export function sourceForm(src: string): SourceForm {
  if (/^data:/i.test(src)) return 'data';
  if (/^blob:/i.test(src)) return 'blob';
  if (/^https?:\/\//i.test(src)) return 'http';
  if (src.length > 16 && /^[A-Za-z0-9+/]+=*$/.test(src)) return 'base64';
  return 'local';
}

export const LOCAL_PATH_REFUSED = '无法读取本地文件：本地路径不能在此预览';

function decodeBase64(text: string, mime: string): Blob {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type: mime });
}

/** A blob of a type foreign to the name's extension takes the extension's type. */
function retype(blob: Blob, name: string): Blob {
  const ext = extensionOf(name);
  const known = IMAGE_EXT.includes(ext) || ext in STANDARD_MIME;
  if (!known) return blob;
  const wanted = guessMime(name);
  const own = blob.type.toLowerCase();
  const foreign =
    !own || own === 'application/octet-stream' || own.split('/')[0] !== wanted.split('/')[0];
  return foreign ? new Blob([blob], { type: wanted }) : blob;
}

/** The bytes of a source; failures are thrown with the text the viewer shows. */
export async function loadSource(
  source: AttachmentSource,
  fetcher: typeof fetch = fetch,
): Promise<Blob> {
  const guess = source.mime || guessMime(source.name);
  const form = sourceForm(source.src);
  let blob: Blob;
  if (form === 'data') {
    const comma = source.src.indexOf(',');
    if (comma < 0) throw new Error('dataURL 格式不合法');
    const header = source.src.slice(5, comma);
    const body = source.src.slice(comma + 1);
    const mime = header.split(';')[0] || guess;
    blob = /;base64$/i.test(header)
      ? decodeBase64(body, mime)
      : new Blob([decodeURIComponent(body)], { type: mime });
  } else if (form === 'blob' || form === 'http') {
    const answer = await fetcher(
      source.src,
      form === 'http' ? { headers: source.headers } : undefined,
    );
    if (!answer.ok) throw new Error(`请求失败（HTTP ${answer.status}）`);
    blob = await answer.blob();
  } else if (form === 'base64') {
    blob = decodeBase64(source.src, guess);
  } else {
    throw new Error(LOCAL_PATH_REFUSED);
  }
  return retype(blob, source.name);
}
