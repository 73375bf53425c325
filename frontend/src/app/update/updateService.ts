// The update service's requests: whether the desktop program is the latest (the gate before the
// default gateway may be upgraded) and the wait for a gateway that is restarting.
import axios from 'axios';
import { version as packageVersion } from '../../../package.json';
import { createLogger } from '../../logging';
import { getApiBase, getToken, probeGatewayPorts } from '../../gateway';
import { compareVersions } from '../../ui/version';

export { compareVersions };

const log = createLogger('UpdateService');

/** The program's own version, built into the front end. */
export const APP_VERSION: string = packageVersion;

export const VERSION_REQUEST_TIMEOUT_MS = 10_000;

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
    const response = await axios.get(`${getApiBase()}/version/latest`, {
      timeout: VERSION_REQUEST_TIMEOUT_MS,
      headers: token ? { Authorization: `Bearer ${token}` } : {},
    });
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
