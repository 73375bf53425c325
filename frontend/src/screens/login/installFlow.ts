// The login screen's local gateway: the test when the screen opens, the installation behind the
// install panels, and the packaged build's upgrade to the gateway it carries. The flow talks to
// the screen only through `GatewayFlowHost`, and stops when the screen goes away.
import { t } from '../../i18n';
import { createLogger } from '../../logging';
import { invokeCommand, isDesktop, openExternal } from '../../platform';
import {
  gatewayInstallerUrl,
  gatewayPresenceTest,
  isElevationDeclined,
} from '../../gateway/presence';
import { getInstallGuideUrl } from '../../config/runtimeConfig';
import { getDesktopVersionGate } from '../../app-context/update/updateService';
import {
  withStage,
  type GatewayUpdateCheck,
  type GatewayUpgrade,
} from '../../app-context/update/updateStore';
import { showToast } from '../../ui/toast';
import { createSleeper, Stopped } from '../../ui/sleeper';

const log = createLogger('GatewayInstall');

export type LoginPanel =
  'addConfig' | 'gatewayInstall' | 'serviceStarting' | 'serviceUpdating' | 'relayTarget';

export type Installed = 'unknown' | 'yes' | 'no';

export type InstallStatus = 'idle' | 'installing' | 'success' | 'timeout';

/** What the flow may read and change of the screen. */
export interface GatewayFlowHost {
  isPackaged: boolean;
  panel(): LoginPanel | null;
  openPanel(panel: LoginPanel | null): void;
  setInstalled(installed: Installed): void;
  /** The "serviceStarting" panel's failed view (retry). */
  setStartFailed(failed: boolean): void;
  setStatus(status: InstallStatus): void;
  setDownloadPercent(percent: number | null): void;
  setInstallPercent(percent: number | null): void;
  /** The error line of the login form. */
  setFormError(text: string | null): void;
}

export const INSTALL_CHECKS = 120;
export const INSTALL_CHECK_EVERY_MS = 1000;

export interface GatewayFlow {
  /** The installation; a second start while one runs is ignored. */
  install(): Promise<void>;
  /** The test when the screen opens, and what follows from it. */
  checkAtLogin(): Promise<void>;
  /** The screen goes away: waits end, nothing more reaches the screen. */
  stop(): void;
}

export function createGatewayFlow(host: GatewayFlowHost): GatewayFlow {
  const sleeper = createSleeper();
  const sleep = sleeper.sleep;
  let installing = false;
  const live = () => {
    if (sleeper.stopped) throw new Stopped();
  };

  async function installOnce(): Promise<void> {
    host.setDownloadPercent(0);
    host.setStatus('idle');
    try {
      const path = host.isPackaged
        ? await invokeCommand<string>('get_bundled_gateway_installer')
        : await invokeCommand<string>('download_installer', { url: await gatewayInstallerUrl() });
      live();
      host.setDownloadPercent(null);
      host.setStatus('installing');
      host.setInstallPercent(0);
      await invokeCommand('run_installer', { path });
      live();
      host.setInstallPercent(100);
      for (let check = 0; check < INSTALL_CHECKS; check++) {
        await sleep(INSTALL_CHECK_EVERY_MS);
        const found = await gatewayPresenceTest();
        live();
        if (found) {
          host.setInstalled('yes');
          host.setStatus('success');
          host.setInstallPercent(null);
          if (host.panel() === 'serviceStarting') host.openPanel(null);
          return;
        }
      }
      host.setStatus('timeout');
    } catch (error) {
      if (error instanceof Stopped || sleeper.stopped) return;
      host.setDownloadPercent(null);
      host.setInstallPercent(null);
      host.setStatus('idle');
      if (isElevationDeclined(error)) {
        log.warn('用户取消了管理员授权，网关安装未执行');
        return;
      }
      if (host.isPackaged) {
        log.error('MSIX 网关初始化失败', error);
        if (host.panel() === 'serviceStarting') {
          host.setStartFailed(true);
        } else {
          host.setFormError(t('login.gateway.installFailedMsix'));
          host.openPanel(null);
        }
      } else {
        log.error('自动安装失败，打开安装指南', error);
        await openExternal(getInstallGuideUrl()).catch(() => {});
      }
    }
  }

  async function install(): Promise<void> {
    if (installing || sleeper.stopped) return;
    installing = true;
    try {
      await installOnce();
    } finally {
      installing = false;
    }
  }

  async function bundledUpgrade(): Promise<void> {
    let answer = await invokeCommand<GatewayUpdateCheck>('check_bundled_gateway_update');
    live();
    if (answer?.ok === false) {
      log.info('[login] 网关更新探测失败，1s 后重试一次:', answer.stage, answer.error);
      await sleep(1000);
      answer = await invokeCommand<GatewayUpdateCheck>('check_bundled_gateway_update');
      live();
    }
    if (answer?.ok === false) {
      log.warn('[login] 网关更新探测失败:', answer.stage, answer.error);
      showToast(t('update.gatewayCheckFailed'), 'error', 4000);
      return;
    }
    log.info('[login] 网关启动检查(MSIX包内对比)', {
      installedVersion: answer?.installedVersion,
      bundledVersion: answer?.bundledVersion,
      hasUpdate: answer?.hasUpdate,
      reason: answer?.reason,
    });
    if (answer?.hasUpdate !== true) return;
    const gate = await getDesktopVersionGate();
    live();
    if (!gate.isLatest) {
      log.info(
        `[login] Desktop 非最新版(${gate.currentVersion} -> ${gate.latestVersion})，跳过网关升级`,
      );
      showToast(t('update.gatewayForceDesktopOutdatedNotice'), 'warning', 5000);
      return;
    }
    host.openPanel('serviceUpdating');
    try {
      const upgrade = await invokeCommand<GatewayUpgrade>('upgrade_bundled_gateway');
      live();
      if (upgrade?.ok === false) {
        log.warn('[login] 网关升级失败:', upgrade.stage, upgrade.error);
        showToast(withStage(t('update.gatewayUpdateFailed'), upgrade.stage), 'error', 6000);
      } else if (upgrade?.action === 'upgraded') {
        log.info(
          `[login] 网关已升级并验证: ${upgrade.from} -> ${upgrade.verifiedVersion || upgrade.to}`,
        );
        const found = await gatewayPresenceTest();
        live();
        host.setInstalled(found ? 'yes' : 'no');
      }
    } finally {
      if (!sleeper.stopped && host.panel() === 'serviceUpdating') host.openPanel(null);
    }
  }

  async function checkAtLogin(): Promise<void> {
    if (!isDesktop || sleeper.stopped) return;
    const installed = await gatewayPresenceTest();
    if (sleeper.stopped) return;
    host.setInstalled(installed ? 'yes' : 'no');
    if (!installed) {
      if (host.isPackaged) {
        host.openPanel('serviceStarting');
        await install();
      } else {
        host.openPanel('gatewayInstall');
      }
      return;
    }
    if (!host.isPackaged) return;
    try {
      await bundledUpgrade();
    } catch (error) {
      if (error instanceof Stopped || sleeper.stopped) return;
      log.warn('[login] 网关升级检查失败，按已装处理:', error);
      showToast(t('update.gatewayUpdateFailed'), 'error', 5000);
      host.setInstalled('yes');
    }
  }

  return {
    install,
    checkAtLogin,
    stop: sleeper.stop,
  };
}
