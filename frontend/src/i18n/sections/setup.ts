import type { Section } from '../types';

// The first-run profile dialog and the chat styles (the settings page offers the same styles).
export default {
  'zh-CN': {
    title: '欢迎使用，请设置您的信息',
    nameLabel: '您的名称',
    namePlaceholder: '例如：张三',
    styleLabel: '对话风格',
    save: '保存',
    nameRequired: '请输入名称',
    styles: {
      friendly: { title: '友好型', description: '亲切友好，善于倾听' },
      professional: { title: '专业型', description: '严谨专业，逻辑清晰' },
      creative: { title: '创意型', description: '思维活跃，想象丰富' },
      concise: { title: '简洁型', description: '言简意赅，高效直接' },
    },
  },
  'en-US': {
    title: 'Welcome! Please set up your profile',
    nameLabel: 'Your Name',
    namePlaceholder: 'e.g., John',
    styleLabel: 'Chat Style',
    save: 'Save',
    nameRequired: 'Please enter a name',
    styles: {
      friendly: { title: 'Friendly', description: 'Warm and friendly, good at listening' },
      professional: {
        title: 'Professional',
        description: 'Rigorous and professional, clear logic',
      },
      creative: { title: 'Creative', description: 'Active thinking, rich imagination' },
      concise: { title: 'Concise', description: 'Brief and to the point, efficient' },
    },
  },
} satisfies Section;
