import { expect, it } from 'vitest';
import { preloaded } from '../../src/ui/preloaded';

// A page whose views failed to come shows the failure with a retry: the retry's load must fetch
// again rather than keep the failure, and a loaded module is fetched only once.
it('fetches again after a failed load and once after a good one', async () => {
  let calls = 0;
  const views = preloaded(async () => {
    calls += 1;
    if (calls === 1) throw new Error('chunk failed');
    return { name: 'views' };
  });
  expect(() => views.get()).toThrow(/before it was loaded/);
  await expect(views.load()).rejects.toThrow('chunk failed');
  await views.load();
  await views.load();
  expect(views.get()).toEqual({ name: 'views' });
  expect(calls).toBe(2);
});
