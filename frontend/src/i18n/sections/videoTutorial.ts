import type { Section } from '../types';

export default {
  'zh-CN': {
    quickStart: '快速上手',
    quickStartDesc: '通过视频演示，快速了解应用功能',
    categories: { all: '全部', basic: '基础入门', skill: '使用技巧', advanced: '进阶玩法' },
    videos: {
      getStarted: {
        title: '快速开始使用 Velmaro',
        description: '从登录到第一次对话：连接网关、选择模型、与助手开始协作',
      },
    },
    empty: '该分类下暂无视频',
    footer: '更多视频持续更新中，敬请期待',
    close: '关闭',
  },
  'en-US': {
    quickStart: 'Quick Start',
    quickStartDesc: 'Learn app features through video demos',
    categories: { all: 'All', basic: 'Basics', skill: 'Tips & Tricks', advanced: 'Advanced' },
    videos: {
      getStarted: {
        title: 'Getting started with Velmaro',
        description:
          'From sign-in to your first chat: connect the gateway, pick a model and start working with the assistant',
      },
    },
    empty: 'No videos in this category yet',
    footer: 'More videos coming soon, stay tuned',
    close: 'Close',
  },
} satisfies Section;
