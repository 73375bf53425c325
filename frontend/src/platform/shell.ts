// Links and files outside the page.
import { requireBridge } from './bridge';
import { isDesktop } from './env';
import { UnsupportedOnWebError } from './errors';

/** Opens the address in the system's default program (desktop) or a new tab (web). */
export async function openExternal(url: string): Promise<void> {
  if (!isDesktop) {
    window.open(url, '_blank', 'noopener,noreferrer');
    return;
  }
  await requireBridge().shell.open(url);
}

let appDataDir: Promise<string> | null = null;

/**
 * The program's own data folder, joined with the given parts. The web form throws
 * `UnsupportedOnWebError`.
 */
export function appDataPath(...parts: string[]): Promise<string> {
  if (!isDesktop) throw new UnsupportedOnWebError('appDataPath');
  const b = requireBridge();
  if (!appDataDir) {
    appDataDir = b.app.getIdentifier().then((id) => b.path.resolveDirectory('data', id));
    appDataDir.catch(() => {
      appDataDir = null;
    });
  }
  return parts.length === 0 ? appDataDir : appDataDir.then((dir) => b.path.join(dir, ...parts));
}
