// The attachment viewer. The Chinese texts are the viewer's own defaults.
import type { Section } from '../types';

export default {
  'zh-CN': {
    download: '下载',
    close: '关闭',
    retry: '重试',
    loading: '加载中…',
    fit: '适应',
    imageFailed: '图片加载失败',
    prevPage: '上一页',
    nextPage: '下一页',
    truncatedRows: '仅显示前 {{max}} 行',
    columns: '{{count}} 列',
    rows: '{{count}} 行',
    emptySheet: '表格为空',
    truncated: '文件较大，仅显示前 200KB 内容（可下载后查看完整内容）',
    decodeFailed: '文本解码失败',
    unsupported: '暂不支持预览该格式',
  },
  'en-US': {
    download: 'Download',
    close: 'Close',
    retry: 'Retry',
    loading: 'Loading…',
    fit: 'Fit',
    imageFailed: 'The image could not be loaded',
    prevPage: 'Previous',
    nextPage: 'Next',
    truncatedRows: 'showing the first {{max}} rows only',
    columns: '{{count}} columns',
    rows: '{{count}} rows',
    emptySheet: 'The sheet is empty',
    truncated: 'Large file: only the first 200 KB is shown (download it to see everything)',
    decodeFailed: 'The text could not be decoded',
    unsupported: 'This format cannot be previewed yet',
  },
} satisfies Section;
