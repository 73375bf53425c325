import type { Section } from '../types';

// The two entry cards above the installed skills; the same Chinese wording in both tables.
export default {
  'zh-CN': {
    hub: { title: '技能库', desc: '浏览并安装' },
    custom: { title: '自定义技能', desc: '创建自己的技能' },
  },
  'en-US': {
    hub: { title: '技能库', desc: '浏览并安装' },
    custom: { title: '自定义技能', desc: '创建自己的技能' },
  },
} satisfies Section;
