// Waits that belong to a screen: once the screen goes away every pending and later wait rejects
// with `Stopped`, so no check loop outlives what it reports to.

export class Stopped extends Error {
  constructor() {
    super('stopped');
  }
}

export interface Sleeper {
  sleep(ms: number): Promise<void>;
  stop(): void;
  readonly stopped: boolean;
}

export function createSleeper(): Sleeper {
  let stopped = false;
  const wakers = new Set<() => void>();
  return {
    sleep: (ms) =>
      new Promise<void>((resolve, reject) => {
        if (stopped) return reject(new Stopped());
        const wake = () => {
          clearTimeout(timer);
          wakers.delete(wake);
          reject(new Stopped());
        };
        const timer = setTimeout(() => {
          wakers.delete(wake);
          resolve();
        }, ms);
        wakers.add(wake);
      }),
    stop() {
      stopped = true;
      for (const wake of [...wakers]) wake();
    },
    get stopped() {
      return stopped;
    },
  };
}
