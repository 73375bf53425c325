// A module that a page takes synchronously but that comes in a chunk of its own: the page's
// loader fetches it (`load`) before it hands the page out, and the page then reads it (`get`).
// A failed fetch fails the page's load; the next load asks again.
export interface Preloaded<T> {
  load: () => Promise<void>;
  get: () => T;
}

export function preloaded<T>(fetch: () => Promise<T>): Preloaded<T> {
  let value: T | undefined;
  return {
    load: async () => {
      value ??= await fetch();
    },
    get: () => {
      if (value === undefined) throw new Error('A preloaded module was read before it was loaded');
      return value;
    },
  };
}
