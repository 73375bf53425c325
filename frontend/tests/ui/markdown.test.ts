import { expect, it } from 'vitest';
import { safeExternalHref, splitBlocks, splitMermaid } from '../../src/ui/markdown/pipeline';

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
