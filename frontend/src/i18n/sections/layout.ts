import type { Section } from '../types';

// The relay switch texts of the layout section; the main layout adds its own beside them.
export default {
  'zh-CN': {
    relay: {
      switchOffline: '网关「{{name}}」当前离线，无法切换',
      switchNeedLogin: '登录状态已失效，请重新登录后再切换网关',
    },
  },
  'en-US': {
    relay: {
      switchOffline: 'Gateway "{{name}}" is offline and cannot be switched to',
      switchNeedLogin: 'Session expired, please sign in again before switching gateway',
    },
  },
} satisfies Section;
