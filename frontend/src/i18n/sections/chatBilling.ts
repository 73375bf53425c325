import type { Section } from '../types';

// The chat page's quota bar and purchase dialog. Texts the service keeps in Chinese are the same
// in both tables.
const quota = { recordsTip: '查看积分消费记录', free: '赠送', paid: '付费' };
const shared = {
  entryFailed: '获取支付二维码失败，请稍后重试',
  scanTip: '打开手机微信扫码，进入小程序完成充值',
  openLink: '手机打开链接',
  paidRefresh: '我已支付，刷新额度',
};

export default {
  'zh-CN': {
    quota,
    purchase: {
      buyNow: '购买',
      title: '积分充值',
      loading: '正在加载套餐...',
      close: '关闭',
      ...shared,
    },
  },
  'en-US': {
    quota,
    purchase: {
      buyNow: 'Buy',
      title: 'Credit Top-up',
      loading: 'Loading packages...',
      close: 'Close',
      ...shared,
    },
  },
} satisfies Section;
