// The login screen's side of the local gateway: the presence test when the screen opens and the
// panels it leads to. The installation and the packaged build's upgrade behind those panels are
// the installer flow's, which plugs into `installerFlow`.
import { createLogger } from '../../logging';
import { gatewayPresenceTest } from '../../gateway';
import { isDesktop } from '../../platform';
import { STORAGE_KEYS } from '../../gateway/connection';
import { readStored } from '../../gateway/storage';

const log = createLogger('LoginGateway');

export type LoginPanel =
  'addConfig' | 'gatewayInstall' | 'serviceStarting' | 'serviceUpdating' | 'relayTarget';

export type Installed = 'unknown' | 'yes' | 'no';

/** What the flow may do to the screen. */
export interface GatewayFlowHost {
  isPackaged: boolean;
  openPanel(panel: LoginPanel | null): void;
  setInstalled(installed: Installed): void;
  /** The "serviceStarting" panel's failed state (retry). */
  setStartFailed(failed: boolean): void;
}

export interface InstallerFlow {
  /** Packaged build without a gateway: install the bundled one at once. */
  autoInstall(host: GatewayFlowHost): Promise<void>;
  /** Packaged build with a gateway: upgrade it when the package carries a newer one. */
  bundledUpdate(host: GatewayFlowHost): Promise<void>;
  /** The "安装默认网关" button of the "gatewayInstall" panel. */
  install(host: GatewayFlowHost): Promise<void>;
}

/** Until the installer flow is plugged in, the panels stay in their first state. */
export const installerFlow: InstallerFlow = {
  async autoInstall() {
    log.info('[LoginGateway] automatic installation is not available in this build');
  },
  async bundledUpdate() {},
  async install() {
    log.info('[LoginGateway] installation is not available in this build');
  },
};

export function hasSavedGatewayConfigs(): boolean {
  try {
    const parsed: unknown = JSON.parse(readStored(STORAGE_KEYS.gatewayConfigs) || '[]');
    return Array.isArray(parsed) && parsed.length > 0;
  } catch {
    return false;
  }
}

/**
 * Runs when the login screen opens, unless it was opened from the gateway flow itself or the
 * user has saved gateway addresses of their own (then the local gateway is not needed).
 */
export async function checkGatewayAtLogin(
  host: GatewayFlowHost,
  options: { fromGateway?: boolean } = {},
): Promise<void> {
  if (!isDesktop || options.fromGateway || hasSavedGatewayConfigs()) return;
  const installed = await gatewayPresenceTest();
  host.setInstalled(installed ? 'yes' : 'no');
  if (!installed) {
    if (host.isPackaged) {
      host.openPanel('serviceStarting');
      await installerFlow.autoInstall(host);
    } else {
      host.openPanel('gatewayInstall');
    }
    return;
  }
  if (host.isPackaged) await installerFlow.bundledUpdate(host);
}
