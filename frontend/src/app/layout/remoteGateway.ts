// Whether the rail shows the remote-desktop entry: only for a remote gateway running on Windows
// that is not this computer.
import { getHttpBase, isLocalGateway, systemApi } from '../../gateway';
import { invokeCommand } from '../../platform';
import { createLogger } from '../../logging';

const log = createLogger('Layout');

let lastPositiveBase: string | null = null;

/** Forgets the remembered positive answer (tests start each case afresh). */
export function resetRemoteGatewayProbe(): void {
  lastPositiveBase = null;
}

function normalizeHost(name: unknown): string {
  return typeof name === 'string' ? name.trim().toLowerCase().replace(/\.+$/, '') : '';
}

export async function probeRemoteWindowsGateway(signedIn: boolean): Promise<boolean> {
  if (!signedIn || isLocalGateway()) return false;
  const base = getHttpBase();
  if (lastPositiveBase !== null && lastPositiveBase === base) return true;

  let info: Record<string, unknown> | undefined;
  try {
    const answer = (await systemApi.getInfo()) as
      { success?: boolean; data?: Record<string, unknown> } | undefined;
    if (!answer?.success || !answer.data) throw new Error('no system information');
    info = answer.data;
  } catch (error) {
    log.warn('[Layout] 获取被控端系统信息失败，隐藏远程桌面入口:', error);
    return false;
  }
  if (info.isWindows !== true) return false;

  try {
    const local = normalizeHost(await invokeCommand<string>('get_local_hostname'));
    const remote = normalizeHost(info.hostname);
    if (local !== '' && local === remote) return false;
  } catch (error) {
    log.warn('[Layout] 获取本机 hostname 失败，跳过本机排除:', error);
  }
  lastPositiveBase = base;
  return true;
}
