// The credit quota a chat screen shows: read one at a time (a read asked for while one runs
// follows it once, since the running one may have been answered before what the caller waits
// for, such as a payment, happened), re-read 3 s after a request for it (later requests do not move it), merged with the
// figures a finished turn brings, and read again when the gateway says the quota changed.
// Everything ends with the screen.
import { useCallback, useEffect, useRef, useState } from 'react';
import { asQuotaInfo, quotaApi, useDataChanged, type QuotaInfo } from '../../../gateway';
import type { QuotaSnapshot } from '../../../chat';
import { createLogger } from '../../../logging';
import { mergeQuotaSnapshot } from './quota';

const log = createLogger('ChatQuota');

export const QUOTA_REFRESH_DELAY_MS = 3000;

export interface ChatQuota {
  quota: QuotaInfo | null;
  load: () => void;
  /** A read 3 s from now, unless one is already pending. */
  scheduleRefresh: () => void;
  mergeSnapshot: (snapshot: QuotaSnapshot | null) => void;
}

export function useChatQuota(): ChatQuota {
  const [quota, setQuota] = useState<QuotaInfo | null>(null);
  const loading = useRef(false);
  const readAgain = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);

  const load = useCallback(() => {
    if (loading.current) {
      readAgain.current = true;
      return;
    }
    loading.current = true;
    quotaApi
      .getQuota()
      .then((answer) => {
        const info = asQuotaInfo(answer?.data);
        if (mounted.current && info) setQuota(info);
      })
      .catch((error) => log.error('加载配额失败:', error))
      .finally(() => {
        loading.current = false;
        if (readAgain.current && mounted.current) {
          readAgain.current = false;
          load();
        }
      });
  }, []);

  const scheduleRefresh = useCallback(() => {
    if (timer.current || !mounted.current) return;
    timer.current = setTimeout(() => {
      timer.current = null;
      load();
    }, QUOTA_REFRESH_DELAY_MS);
  }, [load]);

  const mergeSnapshot = useCallback((snapshot: QuotaSnapshot | null) => {
    setQuota((old) => mergeQuotaSnapshot(old, snapshot));
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
    };
  }, []);

  useDataChanged('quota', load);

  return { quota, load, scheduleRefresh, mergeSnapshot };
}
