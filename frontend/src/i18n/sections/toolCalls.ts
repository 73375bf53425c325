import type { Section } from '../types';

export default {
  'zh-CN': { collapse: '收起' },
  'en-US': { collapse: 'Collapse' },
} satisfies Section;
