// Labels of the tool calls in the message list: chat.tool.<tool>.<action>, "default" for each tool.
type Labels = Record<string, Record<string, [string, string]>>;

const LABELS: Labels = {
  detailTool: { default: ['查看工具详情', 'Tool Details'] },
  updatePlan: { default: ['更新计划', 'Update Plan'] },
  setSessionTitle: { default: ['设置会话标题', 'Set Session Title'] },
  session: {
    default: ['会话操作', 'Session'],
    list: ['列出会话', 'List Sessions'],
    detail: ['会话详情', 'Session Details'],
    history: ['会话历史', 'Session History'],
    rename: ['重命名会话', 'Rename Session'],
    setMemory: ['设置会话记忆', 'Set Session Memory'],
    delete: ['删除会话', 'Delete Session'],
    switch: ['切换会话', 'Switch Session'],
    sendMessage: ['发送消息', 'Send Message'],
    create: ['创建会话', 'Create Session'],
    listChildAgents: ['列出子智能体', 'List Child Agents'],
    waitSubSessionResult: ['等待子会话结果', 'Wait for Sub-session Result'],
    waitSessionResult: ['等待会话结果', 'Wait for Session Result'],
    stop: ['停止会话', 'Stop Session'],
    insert: ['插入消息', 'Insert Message'],
  },
  webFetch: { default: ['获取网页', 'Fetch Web Page'] },
  edit: {
    default: ['编辑文件', 'Edit File'],
    edit: ['编辑文件', 'Edit File'],
    preview: ['预览修改', 'Preview Edit'],
    backup: ['备份文件', 'Back Up File'],
  },
  apply_patch: { default: ['应用补丁', 'Apply Patch'] },
  file: {
    default: ['文件操作', 'File'],
    read: ['读取文件', 'Read File'],
    write: ['写入文件', 'Write File'],
    search: ['搜索文件', 'Search Files'],
    searchContent: ['搜索文件内容', 'Search File Content'],
    mkdir: ['创建目录', 'Create Directory'],
    delete: ['删除文件', 'Delete File'],
    rmdir: ['删除目录', 'Remove Directory'],
    replace: ['替换内容', 'Replace Content'],
    append: ['追加内容', 'Append Content'],
    list: ['列出目录', 'List Directory'],
    open: ['打开文件', 'Open File'],
    insert: ['插入内容', 'Insert Content'],
    remove: ['移除内容', 'Remove Content'],
  },
  calculator: { default: ['计算器', 'Calculator'] },
  search: { default: ['搜索', 'Search'] },
  screenshot: { default: ['截图', 'Screenshot'] },
  fetch: { default: ['网络请求', 'Fetch'] },
  exec: { default: ['执行命令', 'Execute Command'] },
  fileSearch: { default: ['文件搜索', 'File Search'] },
  viewImage: { default: ['查看图片', 'View Image'] },
  keyboard: {
    default: ['键盘操作', 'Keyboard'],
    type: ['输入文本', 'Type Text'],
    press: ['按键', 'Press Key'],
    hotkey: ['快捷键', 'Hotkey'],
  },
  mouse: {
    default: ['鼠标操作', 'Mouse'],
    move: ['移动鼠标', 'Move Mouse'],
    click: ['鼠标点击', 'Click'],
    rightClick: ['右键点击', 'Right Click'],
    doubleClick: ['双击', 'Double Click'],
    scroll: ['滚动', 'Scroll'],
    position: ['鼠标位置', 'Mouse Position'],
  },
  skill: {
    default: ['技能操作', 'Skill'],
    listInstalled: ['已安装技能', 'Installed Skills'],
    search: ['搜索技能', 'Search Skills'],
    install: ['安装技能', 'Install Skill'],
    uninstall: ['卸载技能', 'Uninstall Skill'],
    setApiKey: ['设置 API 密钥', 'Set API Key'],
    rate: ['评价技能', 'Rate Skill'],
    detail: ['技能详情', 'Skill Details'],
    getApiKey: ['获取 API 密钥', 'Get API Key'],
  },
  task: {
    default: ['任务操作', 'Task'],
    create: ['创建任务', 'Create Task'],
    list: ['列出任务', 'List Tasks'],
    update: ['更新任务', 'Update Task'],
    delete: ['删除任务', 'Delete Task'],
  },
  requirement: {
    default: ['需求操作', 'Requirement'],
    create: ['创建需求', 'Create Requirement'],
    list: ['列出需求', 'List Requirements'],
    getTree: ['需求树', 'Requirement Tree'],
    get: ['查看需求', 'Get Requirement'],
    update: ['更新需求', 'Update Requirement'],
    delete: ['删除需求', 'Delete Requirement'],
  },
  model: {
    default: ['模型操作', 'Model'],
    list: ['列出模型', 'List Models'],
    add: ['添加模型', 'Add Model'],
    update: ['更新模型', 'Update Model'],
    delete: ['删除模型', 'Delete Model'],
    setPrimary: ['设为主模型', 'Set Primary Model'],
  },
};

function table(index: 0 | 1): Record<string, Record<string, string>> {
  const out: Record<string, Record<string, string>> = {};
  for (const [tool, actions] of Object.entries(LABELS)) {
    out[tool] = {};
    for (const [action, texts] of Object.entries(actions)) out[tool][action] = texts[index];
  }
  return out;
}

export const toolLabelsZh = table(0);
export const toolLabelsEn = table(1);
