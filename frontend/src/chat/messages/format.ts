// Plain text helpers of the message list: the numbers, times and summaries a row shows.
// Kept free of React so the sidebar and the running view can use them too.

type Translate = (key: string, options?: Record<string, unknown>) => string;

const isChinese = (language: string) => language.toLowerCase().startsWith('zh');

/** "刚刚" / "5分钟前" / "3小时前", else the local date in the UI language. */
export function timeSince(
  createdAt: string | number | undefined,
  t: Translate,
  language: string,
  now = Date.now(),
): string {
  if (createdAt === undefined || createdAt === '') return '';
  const at = new Date(createdAt).getTime();
  if (!Number.isFinite(at)) return '';
  const seconds = (now - at) / 1000;
  if (seconds < 60) return t('time.justNow');
  if (seconds < 3600) return t('time.minutesAgo', { count: Math.floor(seconds / 60) });
  if (seconds < 86400) return t('time.hoursAgo', { count: Math.floor(seconds / 3600) });
  return new Date(at).toLocaleDateString(language);
}

const ZH_UNITS: Array<[string, number]> = [
  ['兆', 1e12],
  ['千亿', 1e11],
  ['百亿', 1e10],
  ['亿', 1e8],
  ['千万', 1e7],
  ['百万', 1e6],
  ['万', 1e4],
  ['千', 1e3],
];
const EN_UNITS: Array<[string, number]> = [
  ['T', 1e12],
  ['B', 1e9],
  ['M', 1e6],
  ['K', 1e3],
];

const oneDecimal = (value: number) => {
  const text = value.toFixed(1);
  return text.endsWith('.0') ? text.slice(0, -2) : text;
};

/** Token counts: "12.3K" / "1.2万"; a value that rounds up to the next unit takes that unit. */
export function compactNumber(value: number, language: string): string {
  if (!Number.isFinite(value) || value <= 0) return '0';
  const n = Math.round(value);
  if (n < 1000) return String(n);
  const units = isChinese(language) ? ZH_UNITS : EN_UNITS;
  for (let i = 0; i < units.length; i++) {
    const [name, min] = units[i];
    if (n < min) continue;
    const shown = Number(oneDecimal(n / min));
    const larger = units[i - 1];
    if (larger && shown * min >= larger[1]) return `${oneDecimal(n / larger[1])}${larger[0]}`;
    return `${oneDecimal(n / min)}${name}`;
  }
  return String(n);
}

/** Credits are kept in hundredths: 150 → "1.5". */
export function formatCredits(value: number): string {
  return String(Number((value / 100).toFixed(2)));
}

const minutesSeconds = (seconds: number) =>
  `${Math.floor(seconds / 60)}m${Math.floor(seconds % 60)}s`;

/** The answer's duration in the meta row: "0.4s", "25s", "1m15s". */
export function usageDuration(durationMs: number): string {
  const seconds = durationMs / 1000;
  if (seconds < 10) return `${seconds.toFixed(1)}s`;
  if (seconds < 60) return `${Math.floor(seconds)}s`;
  return minutesSeconds(seconds);
}

/** A tool execution's duration: short ones (under 20 s) show nothing. */
export function executionDuration(
  startedAt: number | undefined,
  finishedAt: number | undefined,
  now = Date.now(),
): string {
  if (!startedAt) return '';
  const seconds = ((finishedAt ?? now) - startedAt) / 1000;
  if (seconds < 20) return '';
  if (seconds < 60) return `${seconds.toFixed(1)}s`;
  return minutesSeconds(seconds);
}

/** Sizes of attachments: "0 B", "1.5 KB", "2 MB". */
export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${Number(value.toFixed(2))} ${units[unit]}`;
}

/** Text that is JSON, possibly JSON inside a JSON string (up to 6 levels), parsed. */
export function unwrapJson(value: unknown): unknown {
  let current = value;
  for (let level = 0; level < 6 && typeof current === 'string'; level++) {
    const text = current.trim();
    if (!text) return current;
    try {
      current = JSON.parse(text);
    } catch {
      return current;
    }
  }
  return current;
}

const asText = (value: unknown) =>
  typeof value === 'string' ? value : value === undefined ? '' : JSON.stringify(value);

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** One line about a tool's input: the first three scalar fields, or the start of the text. */
export function inputSummary(input: unknown): string {
  const text = asText(input);
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = undefined;
  }
  if (isObject(parsed)) {
    const scalars = Object.entries(parsed).filter(([, v]) => v !== null && typeof v !== 'object');
    const shown = scalars.slice(0, 3).map(([k, v]) => `${k}: ${String(v)}`);
    return shown.join(', ') + (scalars.length > 3 ? '...' : '');
  }
  return text.length > 80 ? `${text.slice(0, 80)}...` : text;
}

const withoutDiff = (value: Record<string, unknown>) => {
  const copy: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(value))
    if (!(k === 'diff' && typeof v === 'string')) copy[k] = v;
  return copy;
};

const pretty = (value: unknown) => JSON.stringify(value, null, 2);

export function formatInput(input: unknown): string {
  const value = unwrapJson(input);
  if (value === undefined || value === null || value === '') return '{}';
  if (typeof value === 'object') return pretty(value);
  return String(value);
}

export function formatOutput(output: unknown): string {
  const value = unwrapJson(output);
  if (value === undefined || value === null) return '';
  if (Array.isArray(value)) return pretty(value);
  if (!isObject(value)) return String(value);
  const inner = unwrapJson(value.output);
  if (inner !== undefined && inner !== null && inner !== '') {
    if (isObject(inner)) return pretty(withoutDiff(inner));
    if (Array.isArray(inner)) return pretty(inner);
    return String(inner);
  }
  if (typeof value.errorMessage === 'string' && value.errorMessage) return value.errorMessage;
  return pretty(withoutDiff(value));
}

export type DiffKind = '+' | '-' | ' ';
export interface DiffLine {
  kind: DiffKind;
  text: string;
  oldLine?: number;
  newLine?: number;
}
export interface DiffFile {
  path?: string;
  diffLines: DiffLine[];
}
export interface DiffData {
  diff?: string;
  diffLines?: DiffLine[];
  diffFiles?: DiffFile[];
  path?: string;
}

/** The diff a tool result carries, from its output object or the execution itself. */
export function diffData(execution: Record<string, unknown>): DiffData | null {
  const output = unwrapJson(execution.output);
  const inner = isObject(output) ? unwrapJson(output.output) : undefined;
  for (const source of [inner, output, execution]) {
    if (!isObject(source)) continue;
    const data: DiffData = {};
    if (typeof source.diff === 'string' && source.diff) data.diff = source.diff;
    if (Array.isArray(source.diffLines) && source.diffLines.length)
      data.diffLines = source.diffLines as DiffLine[];
    if (Array.isArray(source.diffFiles) && source.diffFiles.length)
      data.diffFiles = source.diffFiles as DiffFile[];
    if (data.diff || data.diffLines || data.diffFiles) {
      if (typeof source.path === 'string') data.path = source.path;
      return data;
    }
  }
  return null;
}

export type UnifiedClass = 'header' | 'meta' | 'removed' | 'added' | 'context';

export function classifyUnifiedLine(line: string): UnifiedClass {
  if (line.startsWith('---') || line.startsWith('+++')) return 'header';
  if (line.startsWith('@@') || line.startsWith('\\')) return 'meta';
  if (line.startsWith('-')) return 'removed';
  if (line.startsWith('+')) return 'added';
  return 'context';
}

export const DIFF_LINE_HEIGHT = 18;
export const DIFF_MAX_HEIGHT = 200;

/** Whether a diff body of this many lines is cut to the box height with a toggle. */
export const diffNeedsLimit = (lineCount: number) => lineCount * DIFF_LINE_HEIGHT > DIFF_MAX_HEIGHT;

/** The line number shown for a structured line, and the column width for a set of lines. */
export const lineNumberOf = (line: DiffLine) => (line.kind === '-' ? line.oldLine : line.newLine);
export function lineNumberWidth(lines: DiffLine[]): number {
  let max = 0;
  for (const line of lines) max = Math.max(max, lineNumberOf(line) ?? 0);
  return Math.max(2, String(max).length);
}

/** The text read aloud: Markdown marks, code and tags removed. */
export function speechText(markdown: string): string {
  return markdown
    .replace(/```[\s\S]*?```/g, '')
    .replace(/`([^`]*)`/g, '$1')
    .replace(/!\[[^\]]*\]\([^)]*\)/g, '')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/(\*\*|__)(.*?)\1/g, '$2')
    .replace(/(\*|_)(.*?)\1/g, '$2')
    .replace(/^#{1,6}\s+/gm, '')
    .replace(/^[ \t]*>[ \t]?/gm, '')
    .replace(/^[ \t]*(?:[-*+]|\d+\.)[ \t]+/gm, '')
    .replace(/<[^>]+>/g, '')
    .replace(/\n\s*\n(\s*\n)+/g, '\n\n')
    .trim();
}

/** The label of a tool call, from the translation tables or the raw names. */
export function toolLabel(
  toolName: string | undefined,
  actionName: string | undefined,
  t: Translate,
  exists: (key: string) => boolean,
): string {
  const tool = toolName ?? '';
  const key = `chat.tool.${tool}.${actionName || 'default'}`;
  if (tool && exists(key)) return t(key);
  return actionName ? `${tool} ${actionName}` : tool;
}
