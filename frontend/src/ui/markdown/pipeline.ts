// The one Markdown set-up of the app: the nesting bound, GitHub-flavoured Markdown, then
// highlighting, raw HTML (with the depth check of what it made) and the sanitiser, in that order.
// The sanitiser runs last so nothing after it can bring markup back; its schema only learns the
// highlighter's class names, so scripts, event handlers, style attributes and javascript: links
// stay stripped.
import type { PluggableList } from 'unified';
import remarkGfm from 'remark-gfm';
import rehypeHighlight from 'rehype-highlight';
import rehypeSanitize, { defaultSchema } from 'rehype-sanitize';
import { boundNesting, rehypeRawBounded } from './nesting';

type AttributeList = NonNullable<typeof defaultSchema.attributes>[string];

const extend = (tag: string, extra: AttributeList): AttributeList => [
  ...(defaultSchema.attributes?.[tag] ?? []).filter(
    (entry) => !(Array.isArray(entry) && entry[0] === 'className'),
  ),
  ...extra,
];

export const sanitizeSchema = {
  ...defaultSchema,
  attributes: {
    ...defaultSchema.attributes,
    span: extend('span', [['className', /^hljs-/]]),
    code: extend('code', [['className', 'hljs', /^language-/]]),
  },
};

// The highlighter registers every language it knows when it is set up, and each block's Markdown
// sets its plugins up again: one set-up shared by all blocks keeps that cost out of every render.
let highlighter: ReturnType<typeof rehypeHighlight> | null = null;
function sharedHighlight() {
  highlighter ??= rehypeHighlight();
  return highlighter;
}

export const remarkPlugins: PluggableList = [boundNesting, remarkGfm];
export const rehypePlugins: PluggableList = [
  sharedHighlight,
  rehypeRawBounded,
  [rehypeSanitize, sanitizeSchema],
];

/** Only web and mail links leave the app; every other scheme is dropped. */
export function safeExternalHref(href: string | undefined | null): string | null {
  if (!href) return null;
  try {
    const url = new URL(href, 'http://invalid.local/');
    if (url.host === 'invalid.local') return null;
    return /^(https?|mailto):$/i.test(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

export interface MarkdownPart {
  kind: 'markdown' | 'mermaid';
  text: string;
}

/** Splits the text at ```mermaid blocks; the rest stays Markdown. */
export function splitMermaid(text: string): MarkdownPart[] {
  const parts: MarkdownPart[] = [];
  const pattern = /```mermaid\r?\n([\s\S]*?)```/g;
  let last = 0;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    if (match.index > last) parts.push({ kind: 'markdown', text: text.slice(last, match.index) });
    parts.push({ kind: 'mermaid', text: match[1] });
    last = match.index + match[0].length;
  }
  if (last < text.length) parts.push({ kind: 'markdown', text: text.slice(last) });
  return parts;
}

/**
 * Splits Markdown into top-level blocks at blank lines outside fenced code, so a streaming message
 * re-parses only its last, unfinished block.
 */
export function splitBlocks(text: string): string[] {
  const blocks: string[] = [];
  let current: string[] = [];
  let fence: string | null = null;
  let blankSeen = false;
  const listItem = /^\s*([-*+]|\d+\.)\s/;
  for (const line of text.split('\n')) {
    const marker = /^\s{0,3}(`{3,}|~{3,})/.exec(line);
    if (fence === null && line.trim() === '') {
      if (current.length) blankSeen = true;
      current.push(line);
      continue;
    }
    if (fence === null && blankSeen) {
      // A list goes on past a blank line with its next item or an indented line.
      const inList = current.some((l) => listItem.test(l));
      if (!(inList && (listItem.test(line) || /^\s{2,}\S/.test(line)))) {
        blocks.push(current.join('\n').replace(/\n+$/, ''));
        current = [];
      }
      blankSeen = false;
    }
    if (marker) {
      if (fence === null) fence = marker[1][0];
      else if (marker[1][0] === fence) fence = null;
    }
    current.push(line);
  }
  if (current.length) blocks.push(current.join('\n').replace(/\n+$/, ''));
  return blocks.filter((block) => block.trim() !== '');
}
