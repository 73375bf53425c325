// The editor's XML formatter: one tag or text per line, two spaces per level. Comments, CDATA,
// processing instructions and DOCTYPE are kept as blocks.
const INDENT = '  ';

/** The index just past the ">" that closes the DOCTYPE at `start`, or -1. */
function doctypeEnd(text: string, start: number): number {
  let quote = '';
  let depth = 0;
  for (let i = start; i < text.length; i++) {
    const c = text[i];
    if (quote) {
      if (c === quote) quote = '';
    } else if (c === '"' || c === "'") quote = c;
    else if (c === '[') depth++;
    else if (c === ']') depth = Math.max(0, depth - 1);
    else if (c === '>' && depth === 0) return i + 1;
  }
  return -1;
}

/** The index just past the ">" that ends the tag at `start` (quotes respected), or -1. */
function tagEnd(text: string, start: number): number {
  let quote = '';
  for (let i = start + 1; i < text.length; i++) {
    const c = text[i];
    if (quote) {
      if (c === quote) quote = '';
    } else if (c === '"' || c === "'") quote = c;
    else if (c === '>') return i + 1;
  }
  return -1;
}

function isSelfClosing(tag: string): boolean {
  let quote = '';
  let lastSlash = -1;
  for (let i = 0; i < tag.length; i++) {
    const c = tag[i];
    if (quote) {
      if (c === quote) quote = '';
    } else if (c === '"' || c === "'") quote = c;
    else if (c === '/') lastSlash = i;
  }
  return lastSlash > 1;
}

export function formatXml(text: string): string {
  const lines: string[] = [];
  let level = 0;
  let buffer = '';
  const pad = () => INDENT.repeat(level);
  const flush = () => {
    const t = buffer.trim();
    if (t) lines.push(pad() + t);
    buffer = '';
  };
  const block = (b: string) => {
    flush();
    const parts = b.split('\n');
    lines.push(pad() + parts[0].trim());
    for (const rest of parts.slice(1)) lines.push(pad() + rest);
  };

  const blocks: ReadonlyArray<readonly [string, string]> = [
    ['<!--', '-->'],
    ['<![CDATA[', ']]>'],
    ['<?', '?>'],
  ];
  let i = 0;
  walk: while (i < text.length) {
    const c = text[i];
    if (c !== '<') {
      buffer += c;
      i++;
      continue;
    }
    for (const [open, close] of blocks) {
      if (!text.startsWith(open, i)) continue;
      const end = text.indexOf(close, i + open.length);
      if (end < 0) {
        buffer += text.slice(i, i + 200);
        break walk;
      }
      block(text.slice(i, end + close.length));
      i = end + close.length;
      continue walk;
    }
    if (text.startsWith('<!DOCTYPE', i)) {
      const end = doctypeEnd(text, i);
      if (end < 0) {
        buffer += text.slice(i, i + 200);
        break;
      }
      block(text.slice(i, end));
      i = end;
      continue;
    }
    const end = tagEnd(text, i);
    if (end < 0) {
      buffer += c;
      i++;
      continue;
    }
    flush();
    const tag = text.slice(i, end);
    if (tag.startsWith('</')) {
      level = Math.max(0, level - 1);
      lines.push(pad() + tag);
    } else if (isSelfClosing(tag)) {
      lines.push(pad() + tag);
    } else {
      lines.push(pad() + tag);
      level++;
    }
    i = end;
  }
  flush();
  return lines.join('\n');
}
