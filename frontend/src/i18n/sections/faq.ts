import type { Section } from '../types';

// The help pages: the questions of the FAQ page and the video page's texts.
export default {
  'zh-CN': {
    items: [
      {
        question: 'Velmaro 是什么？',
        answer:
          'Velmaro 是一款基于 AI 大模型的智能助手应用，通过连接云端大模型 API，为您提供智能对话、技能管理、任务处理等功能。',
      },
      {
        question: '如何配置 AI 模型？',
        answer:
          '您可以在设置页面的「模型管理」中添加您的 API Key，选择并配置您想要使用的大模型服务商和模型。',
      },
      {
        question: '技能是什么？',
        answer:
          '技能是预置的提示词模板，可以帮助 AI 在特定场景下表现更好。您可以在「技能市场」下载其他用户分享的技能，或创建自己的技能。',
      },
      {
        question: '如何获取 API Key？',
        answer:
          '您需要在各大 AI 服务平台（如 OpenAI、Claude、豆包等）注册账号并购买额度，然后获取对应的 API Key。',
      },
      {
        question: '我的数据安全吗？',
        answer:
          'Velmaro 会将您的对话数据发送到您配置的 AI 服务商进行处理。我们不会存储或共享您的对话内容。',
      },
    ],
  },
  'en-US': {
    items: [
      {
        question: 'What is Velmaro?',
        answer:
          'Velmaro is an AI assistant app powered by large language models. It connects to cloud-based AI APIs to provide intelligent conversation, skill management, and task processing features.',
      },
      {
        question: 'How to configure AI models?',
        answer:
          "You can add your API Key in the 'Model Management' section on the Settings page, and select and configure the AI service provider and model you want to use.",
      },
      {
        question: 'What are Skills?',
        answer:
          "Skills are pre-built prompt templates that help AI perform better in specific scenarios. You can download skills shared by other users from the 'Skill Market', or create your own.",
      },
      {
        question: 'How to get an API Key?',
        answer:
          'You need to register an account on major AI service platforms (such as OpenAI, Claude, Doubao, etc.), purchase credits, and then get the corresponding API Key.',
      },
      {
        question: 'Is my data secure?',
        answer:
          'Velmaro sends your conversation data to the AI service provider you configured for processing. We do not store or share your conversation content.',
      },
    ],
  },
} satisfies Section;
