// Checks on what a preview worker sends back: the page accepts only strings, finite numbers,
// booleans, arrays and records of those, within stated bounds. Each check throws on anything else.

export function plainString(value: unknown, maxLength: number): string {
  if (typeof value !== 'string') throw new Error('expected a string');
  if (value.length > maxLength) throw new Error('string too long');
  return value;
}

export function plainNumber(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) throw new Error('expected a number');
  return value;
}

export function plainBoolean(value: unknown): boolean {
  if (typeof value !== 'boolean') throw new Error('expected a boolean');
  return value;
}

export function plainArray<T>(value: unknown, maxLength: number, item: (v: unknown) => T): T[] {
  if (!Array.isArray(value)) throw new Error('expected a list');
  if (value.length > maxLength) throw new Error('list too long');
  return value.map(item);
}

/** A record with its own plain prototype (never one the sender chose); read fields with `field`. */
export function plainRecord(value: unknown): Record<string, unknown> {
  if (typeof value !== 'object' || value === null || Array.isArray(value))
    throw new Error('expected a record');
  const proto = Object.getPrototypeOf(value);
  if (proto !== Object.prototype && proto !== null) throw new Error('expected a plain record');
  return value as Record<string, unknown>;
}

/** An own field of a plain record (inherited ones do not count). */
export function field(record: Record<string, unknown>, name: string): unknown {
  return Object.prototype.hasOwnProperty.call(record, name) ? record[name] : undefined;
}
