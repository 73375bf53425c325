// Diagram rendering. Mermaid leaves temporary elements in the page that have to be removed after
// each render, including any stray top-level "mermaid-…" element; two renders running at once
// would remove each other's, so renders run one after another. Results are kept by source for a
// few minutes, so a list that re-mounts its rows does not render the same diagram again.
import type { Mermaid } from 'mermaid';

export const DIAGRAM_CACHE_MS = 5 * 60 * 1000;

let loading: Promise<Mermaid> | null = null;
const cache = new Map<string, { svg: string; at: number }>();
let queue: Promise<unknown> = Promise.resolve();

function loadMermaid(): Promise<Mermaid> {
  loading ??= import('mermaid').then(({ default: mermaid }) => {
    mermaid.initialize({
      startOnLoad: false,
      theme: 'dark',
      fontFamily: 'Fira Code, Monaco, Consolas, monospace',
    });
    return mermaid;
  });
  return loading;
}

/** The SVG of a source rendered less than five minutes ago. */
export function cachedDiagram(source: string, now = Date.now()): string | null {
  const entry = cache.get(source);
  if (!entry) return null;
  if (now - entry.at < DIAGRAM_CACHE_MS) return entry.svg;
  cache.delete(source);
  return null;
}

function remember(source: string, svg: string) {
  const now = Date.now();
  for (const [key, entry] of cache) if (now - entry.at >= DIAGRAM_CACHE_MS) cache.delete(key);
  cache.set(source, { svg, at: now });
}

function freshId(): string {
  const random = Array.from({ length: 9 }, () => Math.floor(Math.random() * 36).toString(36));
  return `mermaid-${Date.now()}-${random.join('')}`;
}

function removeLeftovers(id: string) {
  document.getElementById(id)?.remove();
  document.getElementById('d' + id)?.remove();
  for (const element of Array.from(document.body.children))
    if (/^d?mermaid-/.test(element.id)) element.remove();
}

async function renderNow(source: string): Promise<string> {
  const hit = cachedDiagram(source);
  if (hit !== null) return hit;
  const mermaid = await loadMermaid();
  const id = freshId();
  try {
    await mermaid.parse(source);
    const { svg } = await mermaid.render(id, source);
    remember(source, svg);
    return svg;
  } finally {
    removeLeftovers(id);
  }
}

/** Renders after every render asked for before it has finished. */
export function renderDiagram(source: string): Promise<string> {
  const hit = cachedDiagram(source);
  if (hit !== null) return Promise.resolve(hit);
  const job = queue.then(() => renderNow(source));
  queue = job.catch(() => {});
  return job;
}
