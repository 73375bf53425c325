// Command calls and native events. In the web form there is nothing to call: the calls fail in
// a defined way and the listeners stay silent.
import { bridge, type VelmaroBridge } from './bridge';
import { isDesktop } from './env';
import { UnsupportedOnWebError } from './errors';

export type CommandArgs = Record<string, unknown>;

/**
 * Calls a native command. A command error rejects with its error text unchanged. The web form
 * throws `UnsupportedOnWebError` at once, without calling anything.
 */
export function invokeCommand<T = unknown>(name: string, args?: CommandArgs): Promise<T> {
  if (!isDesktop) throw new UnsupportedOnWebError(`invoke(${name})`);
  const b = bridge();
  if (!b) return Promise.reject(new Error('[platform] the desktop page bridge is missing'));
  return b.core.invoke(name, args ?? {}) as Promise<T>;
}

let cachedInvoke: VelmaroBridge['core']['invoke'] | null = null;

/** `invokeCommand` that looks the bridge's invoke up once; the web form rejects instead of throwing. */
export function invokeCommandCached<T = unknown>(name: string, args?: CommandArgs): Promise<T> {
  if (!isDesktop) return Promise.reject(new UnsupportedOnWebError(`invoke(${name})`));
  if (!cachedInvoke) {
    const b = bridge();
    if (!b) return Promise.reject(new Error('[platform] the desktop page bridge is missing'));
    cachedInvoke = b.core.invoke.bind(b.core);
  }
  return cachedInvoke(name, args ?? {}) as Promise<T>;
}

/** The command's answer, or undefined on any failure and always in the web form. */
export async function invokeQuietly<T = unknown>(
  name: string,
  args?: CommandArgs,
): Promise<T | undefined> {
  if (!isDesktop) return undefined;
  try {
    return await invokeCommand<T>(name, args);
  } catch {
    return undefined;
  }
}

/**
 * Calls back with the payload of every native event of that name. The unsubscribe function
 * works at once even though the bridge registers the listener asynchronously.
 */
export function listenPayload<T = unknown>(
  event: string,
  callback: (payload: T) => void,
): () => void {
  const b = isDesktop ? bridge() : null;
  if (!b) return () => {};
  let stopped = false;
  let unlisten: (() => void) | null = null;
  b.event
    .listen<T>(event, (e) => {
      if (!stopped) callback(e.payload);
    })
    .then(
      (off) => {
        if (stopped) off();
        else unlisten = off;
      },
      () => {},
    );
  return () => {
    if (stopped) return;
    stopped = true;
    if (unlisten) unlisten();
  };
}

/** For tests: forget the cached invoke function. */
export function resetInvokeCacheForTests(): void {
  cachedInvoke = null;
}

/**
 * Sends an event to every window, or to the window with the given label. Nothing happens in
 * the web form, and a failure to deliver is not the sender's concern.
 */
export async function emitEvent(event: string, payload?: unknown, target?: string): Promise<void> {
  const b = isDesktop ? bridge() : null;
  if (!b) return;
  try {
    if (target === undefined) await b.event.emit(event, payload);
    else await b.event.emitTo(target, event, payload);
  } catch {
    // Delivery between windows is best effort.
  }
}
