// Diagram renders run one at a time (each one's clean-up would break another still running) and
// are kept by source for five minutes.
import { afterEach, describe, expect, it, vi } from 'vitest';

let running = 0;
let most = 0;
const render = vi.fn(async (id: string, source: string) => {
  running++;
  most = Math.max(most, running);
  // Mermaid leaves its scratch elements in the page while it works.
  const scratch = document.createElement('div');
  scratch.id = 'd' + id;
  document.body.append(scratch);
  await new Promise((resolve) => setTimeout(resolve, 5));
  running--;
  if (source.includes('bad')) throw new Error('Parse error on line 1');
  return { svg: `<svg data-source="${source}"></svg>` };
});
vi.mock('mermaid', () => ({
  default: { initialize: vi.fn(), parse: vi.fn(async () => true), render },
}));

const { renderDiagram, cachedDiagram, DIAGRAM_CACHE_MS } =
  await import('../../src/chat/markdown/mermaid');

afterEach(() => vi.useRealTimers());

describe('diagram rendering', () => {
  it('renders one at a time, cleans up after each, and caches by source', async () => {
    const results = await Promise.allSettled(
      ['graph A', 'graph bad', 'graph B', 'graph A'].map((s) => renderDiagram(s)),
    );
    expect(most).toBe(1);
    expect(results.map((r) => r.status)).toEqual([
      'fulfilled',
      'rejected',
      'fulfilled',
      'fulfilled',
    ]);
    expect(render).toHaveBeenCalledTimes(3);
    expect([...document.body.children].filter((e) => /^d?mermaid-/.test(e.id))).toEqual([]);
    expect(render.mock.calls[0][0]).toMatch(/^mermaid-\d+-[0-9a-z]{9}$/);

    const now = Date.now();
    expect(cachedDiagram('graph A', now + DIAGRAM_CACHE_MS - 1000)).toContain('graph A');
    expect(cachedDiagram('graph A', now + DIAGRAM_CACHE_MS + 1000)).toBeNull();
    await renderDiagram('graph A');
    expect(render).toHaveBeenCalledTimes(4);
  });
});
