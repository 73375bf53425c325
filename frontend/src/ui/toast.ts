// The page-wide toast: callable from anywhere (also outside React), shown by the toast host once
// the host has mounted; before that a call does nothing.

export type ToastType = 'info' | 'success' | 'warning' | 'error';

export type ToastHost = (message: string, type: ToastType, duration: number) => void;

let host: ToastHost | null = null;

/**
 * The mounted toast host registers itself here. Passing null with the host that goes away only
 * unregisters it when it is still the registered one (strict mode mounts twice).
 */
export function setToastHost(next: ToastHost | null, leaving?: ToastHost): void {
  if (next === null && leaving && host !== leaving) return;
  host = next;
}

export function showToast(message: string, type: ToastType = 'info', duration = 2000): void {
  host?.(message, type, duration);
}
