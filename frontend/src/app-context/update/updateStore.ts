// The update state of the main window. This half covers the local default gateway of packaged
// builds: the check against the gateway the package carries, and the upgrade to it.
import { create } from 'zustand';
import { t } from '../../i18n';
import { createLogger } from '../../logging';
import { invokeCommand, isMsixBuild } from '../../platform';
import { signalGatewayReady } from '../../gateway';
import { showToast } from '../../ui/toast';
import {
  APP_VERSION,
  checkDesktopUpdate,
  downloadDesktopUpdate,
  installDesktopUpdate,
  type DesktopVersionInfo,
  type DownloadProgress,
  getDesktopVersionGate,
  sleep as realSleep,
  waitForRestartedGateway,
} from './updateService';

const log = createLogger('UpdateStore');

/** The answer of `check_bundled_gateway_update`. */
export interface GatewayUpdateCheck {
  ok?: boolean;
  stage?: string | null;
  error?: string | null;
  installedVersion?: string | null;
  bundledVersion?: string | null;
  hasUpdate?: boolean;
  reason?: string | null;
}

/** The answer of `upgrade_bundled_gateway`. */
export interface GatewayUpgrade {
  ok?: boolean;
  stage?: string | null;
  error?: string | null;
  action?: string | null;
  reason?: string | null;
  from?: string | null;
  to?: string | null;
  verifiedVersion?: string | null;
}

export interface UpdateState {
  isChecking: boolean;
  hasUpdate: boolean;
  showUpdateDialog: boolean;
  showInstallDialog: boolean;
  currentVersion: string;
  latestVersion: DesktopVersionInfo | null;
  isDownloading: boolean;
  downloadProgress: DownloadProgress | null;
  downloadedFilePath: string | null;
  isInstalling: boolean;
  checkUpdate(): Promise<void>;
  startDownload(): Promise<void>;
  startInstall(): Promise<void>;
  cancelUpdate(): void;
  dismissUpdateDialog(): void;
  dismissInstallDialog(): void;
  isCheckingGateway: boolean;
  isUpdatingGateway: boolean;
  gatewayHasUpdate: boolean;
  showGatewayUpdateDialog: boolean;
  gatewayUpdateMessage: string | null;
  gatewayCurrentVersion: string | null;
  gatewayLatestVersion: string | null;
  gatewayCheckDiagnostic: string | null;
  /** The last failure, shown in whichever update dialog is open. */
  error: string | null;
  checkGatewayUpdate(): Promise<void>;
  startGatewayUpdate(): Promise<void>;
  dismissGatewayUpdateDialog(): void;
  clearError(): void;
}

/** " (stage)" in the page's full-width brackets, only when a stage is named. */
export function withStage(text: string, stage: string | null | undefined): string {
  return stage ? `${text}（${stage}）` : text;
}

/** The wait between tries and around the restart; tests replace it. */
export const updateTiming = { sleep: realSleep, now: () => Date.now() };

const initialDesktop = {
  isChecking: false,
  hasUpdate: false,
  showUpdateDialog: false,
  showInstallDialog: false,
  currentVersion: APP_VERSION,
  latestVersion: null,
  isDownloading: false,
  downloadProgress: null,
  downloadedFilePath: null,
  isInstalling: false,
};

const initialGateway = {
  isCheckingGateway: false,
  isUpdatingGateway: false,
  gatewayHasUpdate: false,
  showGatewayUpdateDialog: false,
  gatewayUpdateMessage: null,
  gatewayCurrentVersion: null,
  gatewayLatestVersion: null,
  gatewayCheckDiagnostic: null,
  error: null,
};

export const useUpdateStore = create<UpdateState>()((set, get) => ({
  ...initialDesktop,
  ...initialGateway,

  async checkUpdate() {
    set({ isChecking: true, error: null });
    const answer = await checkDesktopUpdate();
    if (!answer.success) set({ error: answer.error || t('update.checkFailed') });
    else if (answer.data)
      set({ hasUpdate: true, latestVersion: answer.data, showUpdateDialog: true });
    else set({ hasUpdate: false });
    set({ isChecking: false });
  },

  async startDownload() {
    const { latestVersion, isDownloading } = get();
    if (isDownloading) return;
    if (!latestVersion) {
      set({ error: t('update.noUpdateInfo') });
      return;
    }
    set({ isDownloading: true, error: null, downloadProgress: null });
    const answer = await downloadDesktopUpdate(latestVersion.downloadUrl, (progress) =>
      set({ downloadProgress: progress }),
    );
    // A cancel meanwhile leaves the result unused.
    if (!get().isDownloading) return;
    if (answer.success && answer.data) {
      set({
        isDownloading: false,
        downloadedFilePath: answer.data,
        showUpdateDialog: false,
        showInstallDialog: true,
      });
    } else {
      set({ isDownloading: false, error: answer.error || t('update.downloadFailed') });
    }
  },

  async startInstall() {
    const { downloadedFilePath, isInstalling } = get();
    if (isInstalling) return;
    if (!downloadedFilePath) {
      set({ error: t('update.noInstaller') });
      return;
    }
    set({ isInstalling: true, error: null });
    const answer = await installDesktopUpdate(downloadedFilePath);
    if (answer.success) set({ isInstalling: false, showInstallDialog: false });
    else set({ isInstalling: false, error: answer.error || t('update.installFailed') });
  },

  cancelUpdate() {
    set({
      isDownloading: false,
      showUpdateDialog: false,
      showInstallDialog: false,
      downloadProgress: null,
      downloadedFilePath: null,
      error: null,
    });
  },

  dismissUpdateDialog() {
    set({ showUpdateDialog: false });
  },

  dismissInstallDialog() {
    set({ showInstallDialog: false });
  },

  async checkGatewayUpdate() {
    const { isCheckingGateway, isUpdatingGateway } = get();
    if (isCheckingGateway || isUpdatingGateway) return;
    if (!(await isMsixBuild())) return;
    set({ isCheckingGateway: true, gatewayCheckDiagnostic: null });
    let answer: GatewayUpdateCheck;
    try {
      answer = await invokeCommand<GatewayUpdateCheck>('check_bundled_gateway_update');
      if (answer?.ok === false) {
        log.info('网关更新检查失败，1s 后重试一次:', answer.stage, answer.error);
        await updateTiming.sleep(1000);
        answer = await invokeCommand<GatewayUpdateCheck>('check_bundled_gateway_update');
      }
    } catch (error) {
      answer = { ok: false, error: error instanceof Error ? error.message : String(error) };
    }
    if (answer?.ok === false) {
      const diagnostic = `${answer.stage || 'unknown'}: ${answer.error || 'no error message'}`;
      log.warn('网关更新检查失败:', diagnostic);
      set({
        isCheckingGateway: false,
        error: t('update.gatewayCheckFailed'),
        gatewayCheckDiagnostic: diagnostic,
      });
      showToast(withStage(t('update.gatewayCheckFailed'), answer.stage), 'error', 5000);
      return;
    }
    set({
      isCheckingGateway: false,
      gatewayHasUpdate: answer?.hasUpdate === true,
      gatewayCurrentVersion: answer?.installedVersion ?? null,
      gatewayLatestVersion: answer?.bundledVersion ?? null,
    });
    if (answer?.hasUpdate !== true) return;
    const gate = await getDesktopVersionGate();
    if (!gate.isLatest) {
      log.info(`Desktop 非最新版(${gate.currentVersion} -> ${gate.latestVersion})，跳过网关升级`);
      showToast(t('update.gatewayForceDesktopOutdatedNotice'), 'warning', 5000);
      return;
    }
    set({
      showGatewayUpdateDialog: true,
      gatewayUpdateMessage: t('update.gatewayUpdateAvailable'),
    });
    await get().startGatewayUpdate();
  },

  async startGatewayUpdate() {
    if (get().isUpdatingGateway) return;
    set({ isUpdatingGateway: true, error: null });
    try {
      const gate = await getDesktopVersionGate();
      if (!gate.isLatest) {
        set({ error: t('update.gatewayForceDesktopOutdatedNotice') });
        return;
      }
      const answer = await invokeCommand<GatewayUpgrade>('upgrade_bundled_gateway');
      if (answer?.ok === false) {
        throw new Error(withStage(answer.error || t('update.gatewayUpdateFailed'), answer.stage));
      }
      if (answer?.action !== 'upgraded') {
        throw new Error(answer?.reason || answer?.action || '升级失败');
      }
      log.info(`网关已升级: ${answer.from} -> ${answer.verifiedVersion || answer.to}`);
      // Done only once the restarted gateway answers: before that every screen is offline.
      if (!(await waitForRestartedGateway(updateTiming.sleep, updateTiming.now))) {
        log.warn('网关升级后 180 秒内未恢复服务');
        throw new Error(t('update.gatewayUpdateFailed'));
      }
      signalGatewayReady();
      set({
        gatewayHasUpdate: false,
        showGatewayUpdateDialog: false,
        gatewayCurrentVersion: answer.verifiedVersion || answer.to || get().gatewayLatestVersion,
      });
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      log.error('更新默认网关失败:', message);
      set({ error: message || t('update.gatewayUpdateFailed'), showGatewayUpdateDialog: true });
    } finally {
      set({ isUpdatingGateway: false });
    }
  },

  dismissGatewayUpdateDialog() {
    set({ showGatewayUpdateDialog: false });
  },

  clearError() {
    set({ error: null });
  },
}));

/** For tests: the store as a fresh page has it. */
export function resetUpdateStoreForTests(): void {
  useUpdateStore.setState({ ...initialDesktop, ...initialGateway });
}
