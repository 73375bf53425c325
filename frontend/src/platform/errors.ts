/** What the web form throws for an operation only the desktop program can do. */
export class UnsupportedOnWebError extends Error {
  readonly operation: string;

  constructor(operation: string) {
    super(`[platform] "${operation}" is not available in web mode`);
    this.name = 'UnsupportedOnWebError';
    this.operation = operation;
  }
}
