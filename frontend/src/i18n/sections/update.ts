import type { Section } from '../types';

// Updates of the program, of the local default gateway and, in the web form, of the page itself.
export default {
  'zh-CN': {
    webReloading: '发现新版本，正在刷新…',
    gatewayCheckFailed: '检查默认网关更新失败',
    gatewayForceDesktopOutdatedNotice: '检测到客户端有新版本，请先更新客户端，再更新默认网关',
    gatewayUpdateFailed: '更新默认网关失败',
    gatewayDialogTitle: '默认网关更新',
    gatewayUpdateAvailable: '应用内置了新版本的默认网关，更新期间网关会短暂重启。',
    gatewayCurrentVersion: '当前版本',
    gatewayLatestVersion: '新版本',
    gatewayLater: '稍后',
    gatewayUpdateNow: '立即更新',
    gatewayUpdating: '更新中',
    gatewayClose: '关闭',
  },
  'en-US': {
    webReloading: 'New version found, reloading...',
    gatewayCheckFailed: 'Failed to check default gateway update',
    gatewayForceDesktopOutdatedNotice:
      'A new Desktop version is available. Please update Desktop first, then update the default gateway.',
    gatewayUpdateFailed: 'Failed to update the default gateway',
    gatewayDialogTitle: 'Default Gateway Update',
    gatewayUpdateAvailable:
      'The app carries a newer default gateway. The gateway restarts briefly while it updates.',
    gatewayCurrentVersion: 'Current Version',
    gatewayLatestVersion: 'New Version',
    gatewayLater: 'Later',
    gatewayUpdateNow: 'Update Now',
    gatewayUpdating: 'Updating',
    gatewayClose: 'Close',
  },
} satisfies Section;
