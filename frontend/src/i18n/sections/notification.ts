import type { Section } from '../types';

export default {
  'zh-CN': {
    sessionCompletedTitle: '会话已完成',
    sessionCompletedBody: '助手已完成回复，点击查看',
    sessionFailedBody: '本次回复执行失败，点击查看详情',
    reply: '回复',
    view: '查看',
    replyPlaceholder: '输入回复…',
    approvalTitle: '需要权限批准',
    approvalBody: '有操作正在等待你的批准，点击查看',
    allow: '允许',
    deny: '拒绝',
  },
  'en-US': {
    sessionCompletedTitle: 'Session completed',
    sessionCompletedBody: 'The assistant finished replying. Click to view.',
    sessionFailedBody: 'This run failed. Click to view details.',
    reply: 'Reply',
    view: 'View',
    replyPlaceholder: 'Type a reply…',
    approvalTitle: 'Approval required',
    approvalBody: 'An operation is waiting for your approval. Click to view.',
    allow: 'Allow',
    deny: 'Deny',
  },
} satisfies Section;
