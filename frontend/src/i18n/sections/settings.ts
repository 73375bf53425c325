import type { Section } from '../types';

export default {
  'zh-CN': {
    fontScale: '字体大小',
    gateway: {
      title: '默认网关',
      uninstall: '卸载默认网关',
      uninstallDesc: '移除本机的默认网关服务，卸载后需重新安装才能继续使用',
      uninstallConfirm:
        '确定要卸载本机的默认网关吗？卸载后依赖默认网关的功能将无法使用，需要重新安装才能恢复。',
      uninstalling: '正在卸载默认网关…',
      uninstallSuccess: '默认网关已卸载',
      uninstallFailed: '卸载默认网关失败，请以管理员身份重试',
      uninstallTimeout: '卸载命令已执行，但仍检测到默认网关在运行，请稍后重试',
    },
  },
  'en-US': {
    fontScale: 'Font Size',
    gateway: {
      title: 'Default Gateway',
      uninstall: 'Uninstall Default Gateway',
      uninstallDesc:
        'Remove the local default gateway service. Reinstall it before you can use those features again',
      uninstallConfirm:
        'Uninstall the default gateway on this computer? Features that depend on it will stop working until you reinstall it.',
      uninstalling: 'Uninstalling default gateway…',
      uninstallSuccess: 'Default gateway uninstalled',
      uninstallFailed:
        'Failed to uninstall the default gateway. Run as administrator and try again',
      uninstallTimeout:
        'The uninstall command finished, but the gateway is still responding. Please retry later',
    },
  },
} satisfies Section;
