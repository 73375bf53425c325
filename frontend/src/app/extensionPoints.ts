// What other areas plug into the application context without it knowing them: the update checks
// that run after sign-in, and the reloads a "data_changed" push starts for a resource.
import { createLogger } from '../logging';

const log = createLogger('AppProvider');

export type UpdateCheck = () => Promise<void>;
export type DataReload = (action: string | undefined) => Promise<boolean | void>;

const updateChecks: UpdateCheck[] = [];
const dataReloads = new Map<string, DataReload>();

/** Adds a check to the run that starts 3000 ms after a window's page becomes signed in. */
export function registerUpdateCheck(check: UpdateCheck): () => void {
  updateChecks.push(check);
  return () => {
    const at = updateChecks.indexOf(check);
    if (at >= 0) updateChecks.splice(at, 1);
  };
}

/** Runs the checks one after the other; a failure is logged and ends the run. */
export async function runUpdateChecks(): Promise<void> {
  try {
    for (const check of [...updateChecks]) await check();
  } catch (error) {
    log.error('更新检查失败:', error);
  }
}

/** The reload a "data_changed" push of `resource` starts (one per resource). */
export function registerDataReload(resource: string, reload: DataReload): () => void {
  dataReloads.set(resource, reload);
  return () => {
    if (dataReloads.get(resource) === reload) dataReloads.delete(resource);
  };
}

export function dataReloadFor(resource: string): DataReload | undefined {
  return dataReloads.get(resource);
}

let generatingProbe: () => boolean = () => false;

/** Tells whether any session of any agent is generating (the session model sets it). */
export function setGeneratingProbe(probe: () => boolean): void {
  generatingProbe = probe;
}

export function anySessionGenerating(): boolean {
  try {
    return generatingProbe();
  } catch {
    return false;
  }
}
