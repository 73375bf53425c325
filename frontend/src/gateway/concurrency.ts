/** The limit used throughout the front end. */
export const DEFAULT_CONCURRENCY = 5;

/**
 * Runs `fn` over the items with at most `limit` calls in flight; the results come back in the
 * items' order. The first failure fails the whole call.
 */
export async function runWithConcurrency<T, R>(
  items: readonly T[],
  limit: number,
  fn: (item: T, index: number) => Promise<R>,
): Promise<R[]> {
  if (items.length === 0) return [];
  const workers = Math.min(Math.max(Math.floor(limit) || 1, 1), items.length);
  const results = new Array<R>(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const index = next++;
      results[index] = await fn(items[index], index);
    }
  };
  await Promise.all(Array.from({ length: workers }, worker));
  return results;
}
