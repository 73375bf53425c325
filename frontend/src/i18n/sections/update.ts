import type { Section } from '../types';

// Updates of the program and, in the web form, of the page itself.
export default {
  'zh-CN': {
    webReloading: '发现新版本，正在刷新…',
  },
  'en-US': {
    webReloading: 'New version found, reloading...',
  },
} satisfies Section;
