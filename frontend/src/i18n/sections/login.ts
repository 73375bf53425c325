import type { Section } from '../types';

// The login screen's texts, with those of the gateway client that it shows.
export default {
  'zh-CN': {
    title: '登录 Velmaro',
    usernamePlaceholder: '请输入用户名',
    passwordPlaceholder: '请输入密码',
    submit: '登录',
    register: '去注册',
    minimize: '最小化',
    close: '关闭',
    gateway: {
      setGatewayAddressHint:
        '网页版需要先填写你的网关地址才能登录。如果网关运行在本机，通常为 http://localhost:3001。',
      menu: '网关设置',
      noDefaultGateway: '暂无默认网关',
      defaultGateway: '默认网关',
      gatewayNotDetected: '未检测到默认网关',
      gatewayInstallHint: '未检测到默认网关，请先安装默认网关后再使用。',
      install: '安装默认网关',
      skip: '取消',
      howToInstall: '如何安装默认网关',
      installGuideMsixHint:
        '默认网关已随应用内置，点击下方「安装默认网关」即可自动完成安装，无需下载。',
      serviceStartingTitle: '安装默认网关',
      serviceStartingDesc: '正在为您安装默认网关，请稍候…',
      serviceUpdatingTitle: '更新默认网关',
      serviceUpdatingDesc: '正在为您更新默认网关，请稍候',
      serviceStartFailedTitle: '安装默认网关失败',
      serviceStartFailedDesc: '默认网关未能安装完成，请点击重试。若多次失败，请重启应用后再试。',
      retry: '重试',
      downloading: '正在下载安装包...',
      installing: '默认网关正在安装...',
      installSuccess: '默认网关安装成功！',
      installTimeout: '未检测到默认网关服务，安装可能未完成。请稍后手动检查或重新安装默认网关。',
      installFailedMsix: '默认网关安装失败，请重试。若多次失败，请重启应用后再试。',
      directAddress: '直连地址',
      addConfig: '添加网关配置',
      name: '名称',
      namePlaceholder: '例如: 测试环境',
      address: '地址',
    },
    mode: {
      title: '连接方式',
      direct: '网关直连',
      relay: '远程中继',
      auto: '自动选择',
      activeLink: '当前链路：{{link}}',
    },
    relay: {
      target: '目标网关',
      refresh: '刷新网关列表',
      selectGateway: '选择目标网关',
      suffix: '中继',
      noPaired: '账号下暂无已配对网关，请先在那台电脑上直连登录并完成配对',
      loadFailed: '登录后即可选择目标网关；若账号下还没有网关，请先在那台电脑上直连登录并完成配对',
      selectFirst: '请先选择目标网关',
    },
    relayTarget: {
      title: '选择目标网关',
      text: '检测到该账号下有多台在线网关，请选择本次要连接的目标：',
      online: '在线',
      offline: '离线（不可选）',
      confirm: '确认并登录',
    },
    error: {
      gatewayUnhealthy: '网关服务异常，请检查网关是否正常运行',
      gatewayUnreachable: '无法连接到网关，请检查网关地址与运行状态',
      relayUnhealthy: '中继服务异常，请稍后重试',
      relayUnreachable: '无法连接到中继服务器，请检查网络或中继地址',
      relayNoPaired: '该账号下还没有已配对的网关，请先在那台电脑上直连登录并完成配对',
      relayOffline: '目标网关当前不在线，请确认那台电脑已开机并已启用远程访问',
      gatewayNotInstalled: '未检测到默认网关，请先安装默认网关后再登录',
    },
  },
  'en-US': {
    title: 'Login to Velmaro',
    usernamePlaceholder: 'Enter username',
    passwordPlaceholder: 'Enter password',
    submit: 'Login In',
    register: 'Go to register',
    minimize: 'Minimize',
    close: 'Close',
    gateway: {
      setGatewayAddressHint:
        'The web version needs your gateway address before you can sign in. If the gateway runs on this computer, it is usually http://localhost:3001.',
      menu: 'Gateway settings',
      noDefaultGateway: 'No default gateway',
      defaultGateway: 'Default Gateway',
      gatewayNotDetected: 'Default gateway not detected',
      gatewayInstallHint:
        'Default gateway not detected. Please install the default gateway before using.',
      install: 'Install Default Gateway',
      skip: 'Cancel',
      howToInstall: 'How to install the default gateway',
      installGuideMsixHint:
        'The default gateway is bundled with the app. Click "Install Default Gateway" below to set it up automatically — no download needed.',
      serviceStartingTitle: 'Installing Default Gateway',
      serviceStartingDesc: 'Installing the default gateway for you, please wait…',
      serviceUpdatingTitle: 'Updating Default Gateway',
      serviceUpdatingDesc: 'Updating the default gateway for you, please wait',
      serviceStartFailedTitle: 'Default Gateway Installation Failed',
      serviceStartFailedDesc:
        'The default gateway could not be installed. Please retry. If it keeps failing, restart the app and try again.',
      retry: 'Retry',
      downloading: 'Downloading installer...',
      installing: 'Installing default gateway...',
      installSuccess: 'Default gateway installed successfully!',
      installTimeout:
        'Default gateway service not detected. Installation may not have completed. Please check manually or try again.',
      installFailedMsix:
        'Default gateway installation failed. Please try again. If it keeps failing, restart the app and retry.',
      directAddress: 'Direct address',
      addConfig: 'Add Gateway Config',
      name: 'Name',
      namePlaceholder: 'e.g. Test Env',
      address: 'Address',
    },
    mode: {
      title: 'Connection mode',
      direct: 'Direct (gateway)',
      relay: 'Remote relay',
      auto: 'Automatic',
      activeLink: 'Active link: {{link}}',
    },
    relay: {
      target: 'Target gateway',
      refresh: 'Refresh gateway list',
      selectGateway: 'Select a gateway',
      suffix: 'relay',
      noPaired:
        'No paired gateway on this account. Sign in directly on that machine and pair it first.',
      loadFailed:
        'Sign in to choose a target gateway. If you have none yet, sign in directly on that computer first and complete pairing.',
      selectFirst: 'Select a target gateway first',
    },
    relayTarget: {
      title: 'Select a target gateway',
      text: 'Multiple gateways are online for this account. Choose the one to connect to:',
      online: 'Online',
      offline: 'Offline (unavailable)',
      confirm: 'Confirm and sign in',
    },
    error: {
      gatewayUnhealthy:
        'The gateway is not responding properly. Please check whether it is running.',
      gatewayUnreachable: 'Cannot reach the gateway. Please check its address and running status.',
      relayUnhealthy: 'The relay service is not responding properly. Please try again later.',
      relayUnreachable:
        'Cannot reach the relay server. Please check your network or the relay address.',
      relayNoPaired:
        'No paired gateway on this account yet. Please sign in directly on that computer first to complete pairing.',
      relayOffline:
        'The target gateway is offline. Make sure that computer is powered on with remote access enabled.',
      gatewayNotInstalled:
        'Default gateway not detected. Please install the default gateway before signing in.',
    },
  },
} satisfies Section;
