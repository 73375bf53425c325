// The one toast of the page: a new toast replaces the shown one and restarts its timer.
import { useEffect, useRef, useState } from 'react';
import { setToastHost, type ToastType } from './toast';

interface ToastState {
  message: string;
  type: ToastType;
  /** Bumped on every call, so the same text twice still restarts the timer. */
  serial: number;
}

export function ToastHost() {
  const [toast, setToast] = useState<ToastState | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    let serial = 0;
    const host = (message: string, type: ToastType, duration: number) => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
      serial += 1;
      setToast({ message, type, serial });
      // A duration of 0 keeps the toast until the next one replaces it.
      if (duration > 0) {
        timer.current = setTimeout(() => {
          timer.current = null;
          setToast(null);
        }, duration);
      }
    };
    setToastHost(host);
    return () => {
      setToastHost(null, host);
      if (timer.current !== null) clearTimeout(timer.current);
    };
  }, []);

  if (!toast) return null;
  return (
    <div className={`toast toast-${toast.type}`} role="status" data-testid="toast">
      {toast.message}
    </div>
  );
}
