import type { Section } from '../types';

// The gateway client's texts of the login section; the login screen adds its own beside them.
export default {
  'zh-CN': {
    gateway: {
      setGatewayAddressHint:
        '网页版需要先填写你的网关地址才能登录。如果网关运行在本机，通常为 http://localhost:3001。',
    },
    error: {
      gatewayUnhealthy: '网关服务异常，请检查网关是否正常运行',
      gatewayUnreachable: '无法连接到网关，请检查网关地址与运行状态',
      relayUnhealthy: '中继服务异常，请稍后重试',
      relayUnreachable: '无法连接到中继服务器，请检查网络或中继地址',
      relayNoPaired: '该账号下还没有已配对的网关，请先在那台电脑上直连登录并完成配对',
      relayOffline: '目标网关当前不在线，请确认那台电脑已开机并已启用远程访问',
    },
  },
  'en-US': {
    gateway: {
      setGatewayAddressHint:
        'The web version needs your gateway address before you can sign in. If the gateway runs on this computer, it is usually http://localhost:3001.',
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
    },
  },
} satisfies Section;
