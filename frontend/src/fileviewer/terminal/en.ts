// English for the terminal panel's texts, keyed by the Chinese text.
export const TERMINAL_EN: Readonly<Record<string, string>> = {
  '启动中…': 'Starting…',
  启动失败: 'Failed to start',
  '终端启动失败：': 'Terminal failed to start: ',
  '搜索 (Ctrl+F)': 'Find (Ctrl+F)',
  在终端中搜索: 'Find in terminal',
  上一个: 'Previous',
  下一个: 'Next',
  全选: 'Select All',
  '[进程已退出，代码 {{code}}]': '[Process exited with code {{code}}]',
  未知: 'Unknown',
  '{{count}} 个': '{{count}}',
  '拆分终端（并排）': 'Split Terminal (Side by Side)',
  '最多 {{count}} 个窗格': 'At most {{count}} panes',
  收起面板: 'Hide Panel',
  关闭此终端: 'Close This Terminal',
};
