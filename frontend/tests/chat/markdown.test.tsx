import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import ReactMarkdown from 'react-markdown';
import { Markdown } from '../../src/chat/markdown/Markdown';
import { rehypePlugins, remarkPlugins } from '../../src/ui/markdown/pipeline';
import i18n from '../../src/i18n';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

function render(text: string, form: 'message' | 'file' = 'message'): HTMLElement {
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  // A file preview hands the whole text to the same set-up, without the message's blocks.
  const element =
    form === 'message' ? (
      <Markdown text={text} />
    ) : (
      <ReactMarkdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins}>
        {text}
      </ReactMarkdown>
    );
  act(() => root!.render(element));
  return host;
}

/** Levels of elements below `host`. */
function elementDepth(host: Element): number {
  let deepest = 0;
  const walk: Array<[Element, number]> = [[host, 0]];
  for (let entry = walk.pop(); entry; entry = walk.pop()) {
    deepest = Math.max(deepest, entry[1]);
    for (const child of entry[0].children) walk.push([child, entry[1] + 1]);
  }
  return deepest;
}

describe('Markdown', () => {
  it('keeps highlighting through the sanitiser and strips active content', async () => {
    await i18n.changeLanguage('zh-CN');
    const host = render(
      '```js\nconst x = 1;\n```\n\n<script>window.bad = 1</script>' +
        '<img src="x.png" onerror="window.bad = 2">\n\n' +
        '[click](javascript:alert(1)) <a href="javascript:alert(2)" style="color:red">raw</a>',
    );
    expect(host.querySelector('span.hljs-keyword')?.textContent).toBe('const');
    expect(host.querySelector('code')?.className).toMatch(/hljs language-js/);
    expect(host.querySelector('script')).toBeNull();
    expect(host.innerHTML).not.toMatch(/onerror|javascript:|style=/);
    expect(host.textContent).toContain('js');
    expect(host.textContent).toContain('复制');
  });

  it('shows markup inside a code block as its text, highlighted', () => {
    const source = '<img src=x onerror="window.bad = 3"> & "q" </span>';
    const host = render('```html\n' + source + '\n```');
    const code = host.querySelector('pre code')!;
    expect(code.textContent).toBe(source + '\n');
    expect(code.querySelector('img')).toBeNull();
    expect(code.querySelector('span.hljs-tag')).not.toBeNull();
    expect((window as { bad?: number }).bad).toBeUndefined();
  });

  it('draws GitHub tables and inline code', () => {
    const host = render('| a | b |\n|---|---|\n| 1 | 2 |\n\nuse `npm`');
    expect(host.querySelectorAll('td')).toHaveLength(2);
    expect(host.querySelector('p code')?.textContent).toBe('npm');
    expect(host.querySelector('pre')).toBeNull();
  });
});

describe('nesting', () => {
  // Each overflowed the stack (or held the page for tens of seconds) in the parser, the tree steps
  // or React; now the text shows as it is, in a code block, in its own place.
  const deep: Array<[string, string]> = [
    ['nested <div>', '<div>'.repeat(2000) + 'x' + '</div>'.repeat(2000)],
    ['nested <div> with attributes over lines', '<div\nclass="a">'.repeat(2000) + 'x'],
    ['a run of ">"', '>'.repeat(10_000) + ' x'],
    ['list markers', '- '.repeat(3000) + 'x'],
    ['nested emphasis', '*a '.repeat(2500) + 'x' + ' b*'.repeat(2500)],
    ['nested strike-through', '~~a '.repeat(3000) + 'x' + ' b~~'.repeat(3000)],
  ];
  it.each(
    deep.flatMap(([name, text]) => [
      [`${name} (message)`, text, 'message'] as const,
      [`${name} (file)`, text, 'file'] as const,
    ]),
  )('%s shows its text', (_, text, form) => {
    const host = render(text, form);
    const code = host.querySelectorAll('pre code');
    expect(code).toHaveLength(1);
    expect(code[0].textContent?.replace(/\n$/, '')).toBe(text);
    expect(elementDepth(host)).toBeLessThan(10);
  });

  // What real answers hold still renders as Markdown.
  const shallow: Array<[string, string, string, number]> = [
    ['quotes in quotes', '> '.repeat(12) + 'deep', 'blockquote', 12],
    [
      'a list nested by indentation',
      Array.from({ length: 10 }, (_, i) => `${'  '.repeat(i)}- level ${i}`).join('\n'),
      'ul',
      10,
    ],
    ['bold words in one paragraph', Array(100).fill('**bold** and').join(' '), 'strong', 100],
    [
      'snake_case names',
      Array(100).fill('call some_long_name_here() then').join(' ') + ' *it*',
      'em',
      1,
    ],
    ['inline tags', Array(100).fill('<b>x</b> <span>y</span>').join(' '), 'b', 100],
    ['links', Array(100).fill('[a](https://a.test/) [b]').join(' '), 'a', 100],
    [
      'pointers in fenced code beside a paragraph',
      '```c\n' + Array(100).fill('*p = *q; <div> [ **x').join('\n') + '\n```\ntext *em*',
      'em',
      1,
    ],
  ];
  it.each(shallow)('%s stays Markdown', (_, text, tag, count) => {
    const host = render(text);
    expect(host.querySelectorAll(tag)).toHaveLength(count);
  });
});
