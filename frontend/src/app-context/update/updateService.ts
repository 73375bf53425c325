// The update service's requests: whether the desktop program is the latest (the gate before the
// default gateway may be upgraded) and the wait for a gateway that is restarting.
import { version as packageVersion } from '../../../package.json';
import { t } from '../../i18n';
import { createLogger } from '../../logging';
import { invokeCommand, isMsixBuild, listenPayload } from '../../platform';
import { getApiBase, getToken, probeGatewayPorts } from '../../gateway';
import { compareVersions } from '../../ui/version';

export { compareVersions };

const log = createLogger('UpdateService');

/** The program's own version, built into the front end. */
export const APP_VERSION: string = packageVersion;

export const VERSION_REQUEST_TIMEOUT_MS = 10_000;

// The HTTP client is loaded on the first request: these are the only requests that use it, and
// none is on the way to the first screen, which would otherwise fetch and run it at every start.
async function httpGet(url: string, headers: Record<string, string>) {
  const { default: axios } = await import('axios');
  return axios.get(url, { timeout: VERSION_REQUEST_TIMEOUT_MS, headers });
}

export interface DesktopVersionGate {
  ok: boolean;
  isLatest: boolean;
  currentVersion: string;
  latestVersion?: string;
  error?: string;
}

/**
 * Asks the gateway for the latest desktop version. A gateway that cannot tell never blocks the
 * gateway's own update: only a known newer version makes `isLatest` false.
 */
export async function getDesktopVersionGate(): Promise<DesktopVersionGate> {
  const currentVersion = APP_VERSION;
  try {
    const token = getToken()?.accessToken;
    const response = await httpGet(
      `${getApiBase()}/version/latest`,
      token ? { Authorization: `Bearer ${token}` } : {},
    );
    const body = response.data as { success?: boolean; data?: { version?: unknown } } | null;
    const latest = body?.data?.version;
    if (body?.success && latest !== undefined && latest !== null && String(latest) !== '') {
      const latestVersion = String(latest);
      const isLatest = compareVersions(latestVersion, currentVersion) <= 0;
      log.info(
        `desktop 版本门禁: current=${currentVersion}, latest=${latestVersion}, isLatest=${isLatest}`,
      );
      return { ok: true, isLatest, currentVersion, latestVersion };
    }
    log.warn('desktop 最新版本查询无数据，门禁放行（不阻塞 Gateway 更新）');
    return { ok: false, isLatest: true, currentVersion };
  } catch (error) {
    log.warn('desktop 最新版本查询失败，门禁放行（不阻塞 Gateway 更新）', error);
    return {
      ok: false,
      isLatest: true,
      currentVersion,
      error: error instanceof Error ? error.message : String(error),
    };
  }
}

export const GATEWAY_RESTART_FIRST_WAIT_MS = 3000;
export const GATEWAY_RESTART_PROBE_EVERY_MS = 2000;
export const GATEWAY_RESTART_LIMIT_MS = 180_000;

/**
 * After an upgrade: 3 s for the old gateway to go, then the local ports every 2 s until one
 * answers its health check. Answers false when none did within 180 s.
 */
export async function waitForRestartedGateway(
  sleep: (ms: number) => Promise<void>,
  now: () => number = Date.now,
): Promise<boolean> {
  const start = now();
  await sleep(GATEWAY_RESTART_FIRST_WAIT_MS);
  for (;;) {
    if ((await probeGatewayPorts()).reachable) return true;
    if (now() - start + GATEWAY_RESTART_PROBE_EVERY_MS > GATEWAY_RESTART_LIMIT_MS) return false;
    await sleep(GATEWAY_RESTART_PROBE_EVERY_MS);
  }
}

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// ---- the program's own update ----

export interface DesktopVersionInfo {
  version: string;
  updateContent?: string[];
  downloadUrl: string;
}

export interface DownloadProgress {
  downloaded: number;
  total: number;
  percentage: number;
}

export interface ServiceAnswer<T> {
  success: boolean;
  data?: T;
  error?: string;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

/**
 * The gateway's latest desktop version when it is newer than this program; packaged builds
 * leave updates to the store that installed them. Only a higher version is offered: a gateway
 * that still announces an older one must not talk the user into a downgrade.
 */
export async function checkDesktopUpdate(): Promise<ServiceAnswer<DesktopVersionInfo>> {
  if (await isMsixBuild()) {
    log.info('MSIX 版跳过程序内更新检查（由 AppInstaller/微软商店托管）');
    return { success: true };
  }
  try {
    const token = getToken()?.accessToken;
    const response = await httpGet(
      `${getApiBase()}/version/latest`,
      token ? { Authorization: `Bearer ${token}` } : {},
    );
    const body = response.data as { success?: boolean; data?: DesktopVersionInfo } | null;
    if (!body?.success || !body.data)
      return { success: false, error: t('update.versionInfoFailed') };
    const latest = String(body.data.version ?? '');
    if (latest && compareVersions(latest, APP_VERSION) > 0) {
      return { success: true, data: { ...body.data, version: latest } };
    }
    return { success: true };
  } catch (error) {
    log.error('检查更新失败:', error);
    return { success: false, error: messageOf(error) || t('update.networkFailed') };
  }
}

/**
 * Has the desktop program stream the installer (and its signature) into the temporary folder
 * and answers the saved path; progress arrives as native events while it runs.
 */
export async function downloadDesktopUpdate(
  url: string,
  onProgress: (progress: DownloadProgress) => void,
): Promise<ServiceAnswer<string>> {
  const stop = listenPayload<{ downloaded: number; total: number }>(
    'update-download-progress',
    ({ downloaded, total }) => {
      if (total > 0)
        onProgress({ downloaded, total, percentage: Math.round((downloaded / total) * 100) });
    },
  );
  try {
    const path = await invokeCommand<string>('download_update', { url });
    return { success: true, data: path };
  } catch (error) {
    log.error('下载更新失败:', error);
    return { success: false, error: messageOf(error) || t('update.downloadFailed') };
  } finally {
    stop();
  }
}

/** Starts the checked installer and quits so that it can replace the program. */
export async function installDesktopUpdate(path: string): Promise<ServiceAnswer<void>> {
  try {
    const started = await invokeCommand<boolean>('execute_installer', { installerPath: path });
    if (started !== true) throw new Error(t('update.runInstallerFailed'));
    await invokeCommand('quit_for_update');
    return { success: true };
  } catch (error) {
    log.error('执行安装失败:', error);
    return { success: false, error: messageOf(error) || t('update.installFailed') };
  }
}

const megabytes = (bytes: number) => (bytes / 1024 / 1024).toFixed(2);

/** The dialog's progress line: "下载中 50% (0.50 MB / 1.00 MB)". */
export function progressLine(label: string, p: DownloadProgress): string {
  return `${label} ${p.percentage}% (${megabytes(p.downloaded)} MB / ${megabytes(p.total)} MB)`;
}
