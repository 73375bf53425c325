// The nesting bound of the Markdown pipeline. The parser, the syntax-tree steps and React's commit
// each recurse once per level, and the parser's work grows with the square of the open levels: a
// stored answer of a few kilobytes of ">" or of nested <div>s overflowed the stack (or held the
// page for tens of seconds) on every load. A text whose markup would nest deeper than any real
// document is therefore not parsed at all but shown as it is, in a code block; and a tree that
// still ends up too deep after the raw HTML is parsed is replaced the same way.
import type { Root as HastRoot } from 'hast';
import type { Root as MdastRoot } from 'mdast';
import type { Processor } from 'unified';
import rehypeRaw, { type Options as RawOptions } from 'rehype-raw';
import type { VFile } from 'vfile';

/** Open levels of markup the text may reach: quotes and list items, emphasis, brackets, tags. */
export const MAX_MARKUP_NESTING = 64;
/** Elements below the root of the final tree (a list level is two or three of them). */
export const MAX_TREE_DEPTH = 256;

// Elements that hold nothing, and those whose next sibling closes them (a <p> in a <p> is a
// sibling), so neither adds a level.
const FLAT_TAGS = new Set(
  (
    'area base br col embed hr img input link meta param source track wbr ' +
    'p li dt dd tr td th option optgroup rt rp thead tbody tfoot colgroup caption'
  ).split(' '),
);
// Sticky: matched where `lastIndex` points, without copying the rest of the line. A tag counts
// from its name on, which runs to a blank, a slash or ">" as the HTML parser reads it (its
// attributes may go on over the next lines; a slash does not close an element in HTML).
const TAG = /<(\/?)([A-Za-z][^\s/>]*)/y;
const CONTAINER = /[ \t]*(?:>|(?:[-*+]|\d{1,9}[.)])(?=[ \t]|$))/y;
const INDENT = /^[ \t]*/;
const FENCE = /^\s{0,3}(`{3,}|~{3,})/;
const SPACE = /\s/;
const PUNCTUATION = /[\p{P}\p{S}]/u;

/**
 * How deep the text's markup could nest, from one pass over it: per line the quote and list
 * markers it opens with (and a list item's indentation), then the tags still open (across the
 * whole text) and the emphasis delimiters and brackets still open in its paragraph. Fenced and
 * inline code count for nothing. It counts generously: what it lets through stays far from the
 * depths that fail, and the tree's own depth is checked again after the raw HTML.
 */
export function markupNesting(text: string): number {
  let deepest = 0;
  let tags = 0;
  let brackets = 0;
  let emphasis = 0;
  let fence: string | null = null;
  for (const line of text.split('\n')) {
    const marker = FENCE.exec(line);
    if (fence !== null) {
      if (marker && marker[1][0] === fence) fence = null;
      continue;
    }
    if (marker) {
      fence = marker[1][0];
      continue;
    }
    if (line.trim() === '') {
      brackets = 0;
      emphasis = 0;
      continue;
    }
    let at = 0;
    let containers = 0;
    for (;;) {
      CONTAINER.lastIndex = at;
      if (!CONTAINER.test(line)) break;
      at = CONTAINER.lastIndex;
      containers += 1;
    }
    // A list item nests in the one above it by its indentation, two columns a level at least.
    if (containers > 0) {
      const indent = INDENT.exec(line)![0];
      containers += Math.floor((indent.length + 3 * (indent.split('\t').length - 1)) / 2);
    }
    const level = () => {
      deepest = Math.max(deepest, containers + tags + brackets + emphasis);
    };
    level();
    for (let i = at; i < line.length; i++) {
      const c = line[i];
      if (c === '\\') {
        i += 1;
      } else if (c === '`') {
        let run = 1;
        while (line[i + run] === '`') run += 1;
        const close = line.indexOf('`'.repeat(run), i + run);
        i = close < 0 ? i + run - 1 : close + run - 1;
      } else if (c === '<') {
        TAG.lastIndex = i;
        const tag = TAG.exec(line);
        if (!tag) continue;
        i = TAG.lastIndex - 1;
        if (FLAT_TAGS.has(tag[2].toLowerCase())) continue;
        tags = tag[1] ? Math.max(0, tags - 1) : tags + 1;
        level();
      } else if (c === '[') {
        brackets += 1;
        level();
      } else if (c === ']') {
        brackets = Math.max(0, brackets - 1);
      } else if (c === '*' || c === '_' || c === '~') {
        let run = 1;
        while (line[i + run] === c) run += 1;
        const before = i > 0 ? line[i - 1] : ' ';
        const after = i + run < line.length ? line[i + run] : ' ';
        i += run - 1;
        const spaceBefore = SPACE.test(before);
        const spaceAfter = SPACE.test(after);
        const punctBefore = PUNCTUATION.test(before);
        const punctAfter = PUNCTUATION.test(after);
        const left = !spaceAfter && (!punctAfter || spaceBefore || punctBefore);
        const right = !spaceBefore && (!punctBefore || spaceAfter || punctAfter);
        const opens = c === '_' ? left && (!right || punctBefore) : left;
        const closes = c === '_' ? right && (!left || punctAfter) : right;
        if (closes && emphasis > 0) emphasis = Math.max(0, emphasis - run);
        else if (opens) {
          emphasis += run;
          level();
        }
      }
    }
  }
  return deepest;
}

interface Parent {
  children?: unknown[];
}

/** Levels of the tree below its root, counted without recursion. */
export function treeDepth(root: Parent): number {
  let deepest = 0;
  const stack: Array<[Parent, number]> = [[root, 0]];
  for (let entry = stack.pop(); entry; entry = stack.pop()) {
    const [node, depth] = entry;
    deepest = Math.max(deepest, depth);
    for (const child of node.children ?? []) {
      if (child && typeof child === 'object') stack.push([child as Parent, depth + 1]);
    }
  }
  return deepest;
}

const sourceOf = (file: VFile) => String(file.value ?? '');

/**
 * A remark plugin that goes before every other: the parser is not asked about a text that
 * nests too deep; such a text becomes one code block of itself.
 */
export function boundNesting(this: Processor): undefined {
  const processor = this as unknown as { parser?: (doc: string, file: VFile) => unknown };
  const parse = processor.parser;
  if (!parse) return;
  processor.parser = (doc, file) => {
    if (markupNesting(doc) <= MAX_MARKUP_NESTING) return parse(doc, file);
    const tree: MdastRoot = {
      type: 'root',
      children: [{ type: 'code', lang: null, meta: null, value: doc }],
    };
    return tree;
  };
}

/**
 * The raw-HTML step, then the depth check of what it made: a tree too deep for the steps after
 * it becomes a code block of the source text.
 */
export function rehypeRawBounded(options?: RawOptions) {
  const raw = rehypeRaw(options);
  return (tree: HastRoot, file: VFile): HastRoot => {
    const result = raw(tree, file);
    if (treeDepth(result) <= MAX_TREE_DEPTH) return result;
    const code = { type: 'text' as const, value: sourceOf(file) };
    return {
      type: 'root',
      children: [
        {
          type: 'element',
          tagName: 'pre',
          properties: {},
          children: [{ type: 'element', tagName: 'code', properties: {}, children: [code] }],
        },
      ],
    };
  };
}
