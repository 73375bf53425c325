import type { Section } from '../types';

export default {
  'zh-CN': {
    title: '是否按此计划执行？',
    steps: '计划步骤',
    reject: '拒绝计划',
    start: '开始执行',
  },
  'en-US': {
    title: 'Proceed with this plan?',
    steps: 'Plan steps',
    reject: 'Reject Plan',
    start: 'Start',
  },
} satisfies Section;
