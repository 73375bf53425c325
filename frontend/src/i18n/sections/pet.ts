import type { Section } from '../types';

// The greetings "你好呀" and "你好呀！" are the pet's own words and stay untranslated.
export default {
  'zh-CN': {
    alt: '桌宠',
    chat: {
      placeholder: '输入消息，回车发送…',
      sendFailed: '发送失败，请稍后再试',
      send: '发送',
      stop: '停止生成',
      elapsedS: '{{s}}s',
      elapsedMS: '{{m}}m {{s}}s',
      elapsedHMS: '{{h}}h {{m}}m {{s}}s',
      noAgent: '还没有可用的助手，请先在主窗口中创建',
      busy: '我正在回复中，请稍等一下哦～',
      defaultSessionTitle: '桌宠对话',
    },
    menu: {
      showMain: '🏠 打开主窗口',
      playGame: '🎮 无聊，来一局游戏',
      petMe: '💕 摸摸头',
      pin: '📌 置顶显示',
      unpin: '📌 取消置顶',
      hide: '👋 隐藏桌宠',
    },
    bubble: { pinned: '已置顶 📌', unpinned: '已取消置顶' },
    mood: {
      normal: ['你好呀~', '今天也要加油哦！', '我在这里陪你', '有什么需要帮忙的吗？'],
      happy: ['嘻嘻~', '好开心呀！', '你好棒！', '(´▽｀)'],
      sleepy: ['好困...', 'Zzz...', '休息一下吧', '眼睛睁不开了...'],
      excited: ['哇！', '太棒了！', '好期待！', '冲冲冲！'],
    },
  },
  'en-US': {
    alt: 'Pet',
    chat: {
      placeholder: 'Type a message, Enter to send…',
      sendFailed: 'Send failed, please try again later',
      send: 'Send',
      stop: 'Stop generating',
      elapsedS: '{{s}}s',
      elapsedMS: '{{m}}m {{s}}s',
      elapsedHMS: '{{h}}h {{m}}m {{s}}s',
      noAgent: 'No assistant available yet. Please create one in the main window.',
      busy: "I'm still replying, one moment please～",
      defaultSessionTitle: 'Pet Chat',
    },
    menu: {
      showMain: '🏠 Open Main Window',
      playGame: '🎮 Play a Game',
      petMe: '💕 Pet Me',
      pin: '📌 Pin to Top',
      unpin: '📌 Unpin',
      hide: '👋 Hide Pet',
    },
    bubble: { pinned: 'Pinned 📌', unpinned: 'Unpinned' },
    mood: {
      normal: ['Hi there~', 'Keep it up!', 'I am here with you', 'Need any help?'],
      happy: ['Heehee~', 'So happy!', 'You are awesome!', '(´▽｀)'],
      sleepy: ['So sleepy...', 'Zzz...', 'Take a break', 'Can barely keep my eyes open...'],
      excited: ['Wow!', 'Amazing!', 'Can not wait!', 'Go go go!'],
    },
  },
} satisfies Section;
