import type { Section } from '../types';

export default {
  'zh-CN': {
    reject: '拒绝',
    approve: '允许执行',
    cancel: '取消',
    save: '保存',
    create: '创建',
    delete: '删除',
    edit: '编辑',
    confirm: '确认',
    yes: '是',
    no: '否',
    loading: '加载中...',
    loadingEditor: '正在加载编辑器…',
    back: '返回',
    all: '全部',
    ServiceException: '服务异常',
    settingsSaveFailed: '设置保存失败，请稍后重试',
    externalLink: {
      title: '即将跳转到第三方网站',
      loadingTip: '存在会话处于活动中，请先等待会话完成后再访问外部链接。',
      returnTip: '返回方式：',
      windowsShortcut: 'Alt+←',
      macShortcut: '⌘+←',
    },
    comingSoon: {
      title: '即将推出',
      text: '此页面正在建设中，敬请期待。',
    },
  },
  'en-US': {
    reject: 'Reject',
    approve: 'Allow execution',
    cancel: 'Cancel',
    save: 'Save',
    create: 'Create',
    delete: 'Delete',
    edit: 'Edit',
    confirm: 'Confirm',
    yes: 'Yes',
    no: 'No',
    loading: 'Loading...',
    loadingEditor: 'Loading editor…',
    back: 'Back',
    // Reads the same in both languages.
    all: '全部',
    ServiceException: 'Service Exception',
    settingsSaveFailed: 'Could not save the settings, please try again later',
    externalLink: {
      title: 'You are about to visit a third-party website',
      loadingTip:
        'There are active sessions in progress. Please wait for them to complete before visiting external links.',
      returnTip: 'To return:',
      windowsShortcut: 'Alt+←',
      macShortcut: '⌘+←',
    },
    comingSoon: {
      title: 'Coming soon',
      text: 'This page is being built. Stay tuned.',
    },
  },
} satisfies Section;
