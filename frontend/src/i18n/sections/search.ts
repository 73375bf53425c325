import type { Section } from '../types';

// The message search screen.
export default {
  'zh-CN': {
    back: '返回',
    placeholder: '搜索消息内容...',
    hint: '输入关键词搜索所有会话消息',
    searching: '正在搜索...',
    progress: '正在搜索 {{done}}/{{total}} 个会话...',
    noResults: '未找到相关消息',
  },
  'en-US': {
    back: 'Back',
    placeholder: 'Search messages...',
    hint: 'Enter keywords to search all session messages',
    searching: 'Searching...',
    progress: 'Searching {{done}}/{{total}} sessions...',
    noResults: 'No matching messages found',
  },
} satisfies Section;
