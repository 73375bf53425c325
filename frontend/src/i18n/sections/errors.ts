import type { Section } from '../types';

export default {
  'zh-CN': {
    operationFailed: '操作失败，请重试',
  },
  'en-US': {
    operationFailed: 'Operation failed, please try again',
  },
} satisfies Section;
