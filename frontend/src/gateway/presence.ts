// The local default gateway as the page sees it: is it installed, where does its installer come
// from, and the uninstall. Everything here only means something in the desktop program.
import { buildDownloadUrl } from '../config/runtimeConfig';
import { createLogger } from '../logging';
import { hostSystemFrom, invokeCommand, invokeQuietly, isDesktop } from '../platform';
import { probeGatewayPorts } from './health';

const log = createLogger('GatewayDetector');

export const GATEWAY_SERVICE_NAME = 'quorvel-gateway';

/**
 * Is the local gateway installed? The service check and the port probe run together; either one
 * saying yes is enough (a gateway started by hand is not a service but still answers).
 */
export async function gatewayPresenceTest(): Promise<boolean> {
  if (!isDesktop) return false;
  try {
    const [service, probe] = await Promise.all([
      invokeCommand<boolean>('check_service', { serviceName: GATEWAY_SERVICE_NAME }).then(
        (answer) => ({ answer, failed: false }),
        (reason: unknown) => {
          console.error('[gateway] check_service 调用失败:', reason);
          return { answer: false, failed: true };
        },
      ),
      probeGatewayPorts(),
    ]);
    if (service.answer === true) {
      log.info('check service', service.answer);
      return true;
    }
    if (probe.reachable && !service.failed) {
      log.warn('check_service 报未安装，但端口上有网关在服务，视为已安装');
    }
    return probe.reachable;
  } catch (error) {
    log.warn('检测服务安装状态失败:', error);
    return false;
  }
}

/** The text of a failure: the error itself when it is a string, else its message. */
function failureText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : '';
}

/** The user dismissed the administrator prompt: not an error worth showing. */
export function isElevationDeclined(error: unknown): boolean {
  return failureText(error).includes('已取消管理员授权');
}

/** The installer file for a host target ("linux-x64"), else for the system in the user agent. */
export function gatewayInstallerFile(hostTarget: string | undefined, userAgent: string): string {
  switch (hostTarget) {
    case 'windows-x64':
    case 'windows-arm64':
      return 'quorvel-gateway-win.exe';
    case 'macos-arm64':
      return 'quorvel-gateway-macos-arm64';
    case 'macos-x64':
      return 'quorvel-gateway-macos-x64';
    case 'linux-x64':
    case 'linux-arm64':
      return 'quorvel-gateway-linux';
  }
  const system = hostSystemFrom(userAgent);
  if (system === 'macos') return 'quorvel-gateway-macos-arm64';
  if (system === 'linux') return 'quorvel-gateway-linux';
  return 'quorvel-gateway-win.exe';
}

/** Where this computer's gateway installer is downloaded from. */
export async function gatewayInstallerUrl(): Promise<string> {
  const target = await invokeQuietly<string>('get_host_target');
  const file = gatewayInstallerFile(
    typeof target === 'string' ? target : undefined,
    typeof navigator === 'undefined' ? '' : navigator.userAgent,
  );
  return buildDownloadUrl(`installs/${file}`);
}

/** Runs the gateway's uninstaller; rejects with the command's error text. */
export async function uninstallGateway(): Promise<void> {
  if (!isDesktop) throw new Error('当前环境不支持卸载默认网关');
  await invokeCommand('uninstall_gateway');
}

export type UninstallOutcome = 'gone' | 'stillPresent' | 'declined' | 'failed';

export interface UninstallOptions {
  /** Waits; rejects (or never resolves) once the caller has gone away. */
  sleep(ms: number): Promise<void>;
}

export const UNINSTALL_SETTLE_MS = 1500;
export const UNINSTALL_CHECKS = 15;

/**
 * The settings page's uninstall: the uninstaller, a moment for the service to go, then the
 * presence test once a second until the gateway is gone or the checks are used up.
 */
export async function uninstallDefaultGateway(
  options: UninstallOptions,
): Promise<{ outcome: UninstallOutcome; error?: unknown }> {
  try {
    await uninstallGateway();
  } catch (error) {
    return { outcome: isElevationDeclined(error) ? 'declined' : 'failed', error };
  }
  await options.sleep(UNINSTALL_SETTLE_MS);
  for (let check = 1; check <= UNINSTALL_CHECKS; check++) {
    if (check > 1) await options.sleep(1000);
    if (!(await gatewayPresenceTest())) return { outcome: 'gone' };
  }
  return { outcome: 'stillPresent' };
}
