import type { Section } from '../types';

export default {
  'zh-CN': {
    dangerousCommand: '危险命令确认',
    confirmWarning: 'AI 尝试执行以下危险命令，是否允许执行？',
  },
  'en-US': {
    dangerousCommand: 'Dangerous Command Confirmation',
    confirmWarning:
      'The AI is attempting to execute the following dangerous command. Do you allow its execution?',
  },
} satisfies Section;
