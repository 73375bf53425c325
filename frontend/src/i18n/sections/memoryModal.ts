// The session memory dialog.
import type { Section } from '../types';

export default {
  'zh-CN': {
    title: '会话记忆',
    hint: '记忆会随系统提示词注入大模型，常用于为会话（尤其是子会话）分配角色、权限、职责以及公共准则等长期上下文。',
    placeholder: '输入这个会话需要长期记住的内容…',
    cancel: '取消',
    save: '保存',
    saving: '保存中...',
  },
  'en-US': {
    title: 'Session Memory',
    hint: 'Memory is given to the model with the system prompt. Use it to assign a session (especially a sub-session) its role, permissions, duties and shared rules: long-lived context.',
    placeholder: 'What this session should keep in mind…',
    cancel: 'Cancel',
    save: 'Save',
    saving: 'Saving...',
  },
} satisfies Section;
