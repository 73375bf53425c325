// The web form reloads itself when a newer front end has been deployed: the build writes
// /version.json with its build id, and the page compares it with the id it was built with.
import { createLogger } from '../logging';
import { showToast } from '../ui/toast';
import { t } from '../i18n';

const log = createLogger('WebVersion');

export const WEB_VERSION_CHECK_MS = 5 * 60 * 1000;

export function bundleBuildId(): string {
  return typeof __BUILD_ID__ === 'string' ? __BUILD_ID__ : '';
}

export interface WebVersionWatcherOptions {
  isBusy: () => boolean;
  buildId?: string;
  /** Where version.json lives (the page's own origin by default). */
  origin?: string;
  reload?: (url: string) => void;
}

/**
 * Starts the watcher (every 5 minutes, on becoming visible, on coming back online); answers its
 * stop function.
 */
export function startWebVersionWatcher(options: WebVersionWatcherOptions): () => void {
  const own = options.buildId ?? bundleBuildId();
  const reload = options.reload ?? ((url: string) => window.location.replace(url));
  const origin = options.origin ?? '';
  let running = false;
  let stopped = false;

  const check = async () => {
    if (running || stopped || document.visibilityState !== 'visible') return;
    running = true;
    try {
      const response = await fetch(`${origin}/version.json?t=${Date.now()}`, { cache: 'no-store' });
      if (!response.ok) return;
      const answer = (await response.json()) as { buildId?: unknown };
      if (typeof answer?.buildId !== 'string' || !answer.buildId || answer.buildId === own) return;
      if (options.isBusy()) {
        log.info('[WebVersion] 已发现新版本，当前有进行中的任务，稍后再刷新');
        return;
      }
      log.info('[WebVersion] 检测到新版本，强制刷新页面');
      showToast(t('update.webReloading'), 'info', 2000);
      try {
        if (typeof caches !== 'undefined') {
          for (const key of await caches.keys()) await caches.delete(key);
        }
      } catch {
        // Without cache storage there is nothing stale to drop.
      }
      const url = new URL(window.location.href);
      url.searchParams.set('_v', Date.now().toString(36));
      stopped = true;
      reload(url.toString());
    } catch {
      // Offline or a half-deployed site: the next check tries again.
    } finally {
      running = false;
    }
  };

  const timer = setInterval(() => void check(), WEB_VERSION_CHECK_MS);
  const onVisible = () => {
    if (document.visibilityState === 'visible') void check();
  };
  const onOnline = () => void check();
  document.addEventListener('visibilitychange', onVisible);
  window.addEventListener('online', onOnline);
  return () => {
    stopped = true;
    clearInterval(timer);
    document.removeEventListener('visibilitychange', onVisible);
    window.removeEventListener('online', onOnline);
  };
}
