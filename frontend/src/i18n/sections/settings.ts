import type { Section } from '../types';

export default {
  'zh-CN': { fontScale: '字体大小' },
  'en-US': { fontScale: 'Font Size' },
} satisfies Section;
