import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { Markdown } from '../../src/chat/markdown/Markdown';
import { safeExternalHref, splitBlocks, splitMermaid } from '../../src/chat/markdown/pipeline';
import i18n from '../../src/i18n';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

function render(text: string): HTMLElement {
  const host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root!.render(<Markdown text={text} />));
  return host;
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

it('accepts only web and mail links', () => {
  expect(safeExternalHref('https://a.test/x')).toBe('https://a.test/x');
  expect(safeExternalHref('mailto:a@b.test')).toBe('mailto:a@b.test');
  for (const bad of ['javascript:alert(1)', 'file:///etc/passwd', 'data:text/html,x', '/rel', ''])
    expect(safeExternalHref(bad)).toBeNull();
});

it('splits diagrams and top-level blocks', () => {
  expect(splitMermaid('a\n```mermaid\ngraph TD\n```\nb').map((p) => p.kind)).toEqual([
    'markdown',
    'mermaid',
    'markdown',
  ]);
  expect(splitBlocks('p1\n\n```\nx\n\ny\n```\n\n- a\n\n- b\n\np2')).toEqual([
    'p1',
    '```\nx\n\ny\n```',
    '- a\n\n- b',
    'p2',
  ]);
});
