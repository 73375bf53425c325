// The font size dialog.
import type { Section } from '../types';

export default {
  'zh-CN': {
    title: '字体大小',
    reset: '重置',
    chatFont: '聊天字体',
    chatFontHint: '影响聊天页面的消息文字',
    systemFont: '系统字体',
    systemFontHint: '影响全局界面的文字大小',
  },
  'en-US': {
    title: 'Font Size',
    reset: 'Reset',
    chatFont: 'Chat font',
    chatFontHint: 'Text of the messages on the chat page',
    systemFont: 'System font',
    systemFontHint: 'Text size of the whole interface',
  },
} satisfies Section;
