// The purchase dialog's state for one chat screen: the payment entry link is asked of the
// gateway when the dialog opens, held for the screen's life once it came, and asked again only
// after a failure.
import { useCallback, useRef, useState } from 'react';
import { quotaApi } from '../../../gateway';
import { createLogger } from '../../../logging';

const log = createLogger('Purchase');

export interface EntryLink {
  qrCodeUrl?: string;
  urlLink?: string;
}

export type EntryState =
  { kind: 'idle' } | { kind: 'loading' } | { kind: 'failed' } | { kind: 'ready'; link: EntryLink };

export interface Purchase {
  open: boolean;
  entry: EntryState;
  show: () => void;
  close: () => void;
}

const text = (value: unknown) => (typeof value === 'string' && value ? value : undefined);

/** The dialog's state for one chat screen: a link once held stays for the screen's life. */
export function usePurchase(): Purchase {
  const [open, setOpen] = useState(false);
  const [entry, setEntry] = useState<EntryState>({ kind: 'idle' });
  const held = useRef<EntryState>(entry);

  const fetchLink = useCallback(async () => {
    const set = (next: EntryState) => {
      held.current = next;
      setEntry(next);
    };
    set({ kind: 'loading' });
    try {
      const answer = await quotaApi.getEntryLink('desktop');
      const data = (answer?.data ?? {}) as Record<string, unknown>;
      const link = { qrCodeUrl: text(data.qrCodeUrl), urlLink: text(data.urlLink) };
      set(
        answer?.success && (link.qrCodeUrl || link.urlLink)
          ? { kind: 'ready', link }
          : { kind: 'failed' },
      );
    } catch (error) {
      log.error('获取小程序充值入口失败:', error);
      set({ kind: 'failed' });
    }
  }, []);

  const show = useCallback(() => {
    setOpen(true);
    const state = held.current.kind;
    if (state === 'idle' || state === 'failed') void fetchLink();
  }, [fetchLink]);

  const close = useCallback(() => setOpen(false), []);
  return { open, entry, show, close };
}
