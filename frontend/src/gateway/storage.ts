// Local storage that never fails outward: the gateway client must keep working in a page whose
// storage is disabled or full, so a read that throws is an empty value and a write that throws is
// dropped. Writing an empty value removes the key.

export function readStored(key: string): string {
  try {
    return globalThis.localStorage?.getItem(key) ?? '';
  } catch {
    return '';
  }
}

export function writeStored(key: string, value: string | null | undefined): void {
  try {
    const storage = globalThis.localStorage;
    if (!storage) return;
    if (value === null || value === undefined || value === '') storage.removeItem(key);
    else storage.setItem(key, value);
  } catch {
    // Storage full or disabled: the in-memory value still serves this page.
  }
}
