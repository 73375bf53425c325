import type { Section } from '../types';

export default {
  'zh-CN': {
    operationFailed: '操作失败，请重试',
    render: {
      row: '这条消息无法显示，下面是它的原文',
      page: '此页面出错了，其他页面仍可使用',
      panel: '此内容无法显示',
      app: '窗口出错了',
      retry: '重试',
      reload: '重新加载',
    },
  },
  'en-US': {
    operationFailed: 'Operation failed, please try again',
    render: {
      row: 'This message could not be shown; its text follows',
      page: 'This page ran into an error; the other pages still work',
      panel: 'This content could not be shown',
      app: 'The window ran into an error',
      retry: 'Try again',
      reload: 'Reload',
    },
  },
} satisfies Section;
