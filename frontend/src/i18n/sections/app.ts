import type { Section } from '../types';

// The app root's own texts: the stand-in of a screen that a later release fills in.
export default {
  'zh-CN': {
    placeholder: {
      title: '即将推出',
      text: '此页面正在建设中，敬请期待。',
    },
  },
  'en-US': {
    placeholder: {
      title: 'Coming soon',
      text: 'This page is being built. Stay tuned.',
    },
  },
} satisfies Section;
