import type { Section } from '../types';
import messages from './chatMessages';
import input, { runningViewTexts } from './chatInput';
import page from './chatPage';
import billing from './chatBilling';
import requirementBoard from './requirementBoard';

export default {
  'zh-CN': {
    ...messages['zh-CN'],
    ...input['zh-CN'],
    runningView: { title: '运行视图', backToChat: '返回聊天', ...runningViewTexts['zh-CN'] },
    ...page['zh-CN'],
    ...billing['zh-CN'],
    requirementBoard: requirementBoard['zh-CN'],
    assistantTyping: '思考中',
    contextCompressing: '上下文压缩中，请稍候…',
    continue: '继续',
    newSession: '新会话',
    sessionDeletedToast: '会话「{{title}}」已删除',
    deleteSessionCancelled: '删除会话请求已取消',
    aiDeleteSessionConfirm: 'AI 请求删除会话「{{title}}」，删除后不可恢复，是否确认？',
    deleteCascadeChildren: '该会话包含 {{count}} 个子会话，将一并删除。',
    deleteCascadeGenerating: '其中 {{count}} 个会话正在生成回复，将先停止生成再删除。',
    plan: {
      title: '执行计划',
      progress: '{{completed}}/{{total}} 已完成',
      statusCompleted: '已完成',
      statusInProgress: '进行中',
      statusPending: '待完成',
    },
  },
  'en-US': {
    ...messages['en-US'],
    ...input['en-US'],
    runningView: {
      title: 'Running View',
      backToChat: 'Back to Chat',
      ...runningViewTexts['en-US'],
    },
    ...page['en-US'],
    ...billing['en-US'],
    requirementBoard: requirementBoard['en-US'],
    assistantTyping: 'Thinking',
    contextCompressing: 'Compressing context, please wait…',
    continue: 'Continue',
    newSession: 'New session',
    sessionDeletedToast: 'Session "{{title}}" deleted',
    deleteSessionCancelled: 'Session deletion request cancelled',
    aiDeleteSessionConfirm:
      'AI requests to delete session "{{title}}". This cannot be undone. Confirm?',
    deleteCascadeChildren: 'It has {{count}} child session(s) that will also be deleted.',
    deleteCascadeGenerating:
      '{{count}} of them are still generating and will be stopped before deletion.',
    plan: {
      title: 'Plan',
      progress: '{{completed}}/{{total}} done',
      statusCompleted: 'Completed',
      statusInProgress: 'In progress',
      statusPending: 'Pending',
    },
  },
} satisfies Section;
