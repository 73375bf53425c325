// The providers the model form offers, in the order shown, with their public API base URL and
// the page of their documentation that lists model ids; and the rules of the form's fields.

export interface ModelProviderPreset {
  id: string;
  name: string;
  baseUrl: string;
  docsUrl: string;
}

export const MODEL_PROVIDER_PRESETS: readonly ModelProviderPreset[] = [
  {
    id: 'openai',
    name: 'OpenAI',
    baseUrl: 'https://api.openai.com/v1',
    docsUrl: 'https://platform.openai.com/docs/models',
  },
  {
    id: 'anthropic',
    name: 'Anthropic',
    baseUrl: 'https://api.anthropic.com/v1',
    docsUrl: 'https://docs.anthropic.com/en/docs/about-claude/models',
  },
  {
    id: 'google',
    name: 'Google AI',
    baseUrl: 'https://generativelanguage.googleapis.com/v1',
    docsUrl: 'https://ai.google.dev/gemini-api/docs/models',
  },
  {
    id: 'deepseek',
    name: 'DeepSeek',
    baseUrl: 'https://api.deepseek.com/v1',
    docsUrl: 'https://api-docs.deepseek.com/quick_start/pricing',
  },
  {
    id: 'moonshot',
    name: 'Moonshot',
    baseUrl: 'https://api.moonshot.cn/v1',
    docsUrl: 'https://platform.moonshot.cn/docs/pricing/chat',
  },
  {
    id: 'doubao',
    name: '豆包',
    baseUrl: 'https://ark.cn-beijing.volces.com/api/v3',
    docsUrl: 'https://www.volcengine.com/docs/82379/1330310',
  },
  {
    id: 'qwen',
    name: '通义千问',
    baseUrl: 'https://dashscope.aliyuncs.com/compatible-mode/v1',
    docsUrl: 'https://help.aliyun.com/zh/model-studio/getting-started/models',
  },
  {
    id: 'hunyuan',
    name: '腾讯混元',
    baseUrl: 'https://api.hunyuan.cloud.tencent.com/v1',
    docsUrl: 'https://cloud.tencent.com/document/product/1729/104753',
  },
  {
    id: 'zhipu',
    name: '智谱AI',
    baseUrl: 'https://open.bigmodel.cn/api/paas/v4',
    docsUrl: 'https://open.bigmodel.cn/dev/howuse/model',
  },
  {
    id: 'minimax',
    name: 'MiniMax',
    baseUrl: 'https://api.minimax.chat/v1',
    docsUrl: 'https://platform.minimaxi.com/document/Models',
  },
  { id: 'custom', name: '自定义', baseUrl: '', docsUrl: '' },
];

export function findPreset(id: string): ModelProviderPreset | undefined {
  return MODEL_PROVIDER_PRESETS.find((preset) => preset.id === id);
}

/** The provider as shown: the preset's name, else the stored text. */
export function providerName(id: string): string {
  return findPreset(id)?.name ?? id;
}

/**
 * The context size typed in thousands ("300", "300k", "300K") as tokens; null when it is not an
 * integer from 1 to 10000.
 */
export function parseMaxTokensK(text: string): number | null {
  const digits = text.trim().replace(/[kK]$/, '');
  if (!/^\d+$/.test(digits)) return null;
  const thousands = Number(digits);
  return thousands >= 1 && thousands <= 10000 ? thousands * 1000 : null;
}

/** The field's message: the hint while empty or valid, the invalid text otherwise. */
export function maxTokensLiveKey(text: string): 'maxTokensHint' | 'maxTokensInvalid' {
  return text.trim() !== '' && parseMaxTokensK(text) === null
    ? 'maxTokensInvalid'
    : 'maxTokensHint';
}

/** Why saving refuses the field, or null when it is valid. */
export function maxTokensSaveError(text: string): 'maxTokensRequired' | 'maxTokensInvalid' | null {
  if (text.trim() === '') return 'maxTokensRequired';
  return parseMaxTokensK(text) === null ? 'maxTokensInvalid' : null;
}

/**
 * The name after the model id changed: it follows the id while blank or while it still equals
 * the id before this change (the stored entry's id when an edit starts), so typing an id keeps
 * the name in step and a name changed by hand stays.
 */
export function nameAfterModelId(
  name: string,
  previousModelId: string,
  newModelId: string,
): string {
  return name.trim() === '' || name === previousModelId ? newModelId : name;
}
