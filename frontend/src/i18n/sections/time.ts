import type { Section } from '../types';

export default {
  'zh-CN': {
    justNow: '刚刚',
    minutesAgo: '{{count}}分钟前',
    hoursAgo: '{{count}}小时前',
  },
  'en-US': {
    justNow: 'just now',
    minutesAgo: '{{count}} min ago',
    hoursAgo: '{{count}} hr ago',
  },
} satisfies Section;
