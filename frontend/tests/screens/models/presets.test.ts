// The model form's rules: the context size in thousands, the name that follows the model id,
// the providers in their order.
import { describe, expect, it } from 'vitest';
import {
  MODEL_PROVIDER_PRESETS,
  maxTokensLiveKey,
  maxTokensSaveError,
  nameAfterModelId,
  parseMaxTokensK,
  providerName,
} from '../../../src/screens/models/presets';

describe('context size', () => {
  it.each([
    ['300', 300_000],
    ['300k', 300_000],
    ['300K', 300_000],
    [' 12 ', 12_000],
    ['10000k', 10_000_000],
    ['1', 1000],
    ['0', null],
    ['10001', null],
    ['1.5', null],
    ['-3', null],
    ['300 k', null],
    ['k', null],
    ['300kk', null],
    ['', null],
  ])('%j → %s', (text, tokens) => {
    expect(parseMaxTokensK(text)).toBe(tokens);
  });

  it.each([
    ['', 'maxTokensHint', 'maxTokensRequired'],
    ['  ', 'maxTokensHint', 'maxTokensRequired'],
    ['300', 'maxTokensHint', null],
    ['0', 'maxTokensInvalid', 'maxTokensInvalid'],
  ])('%j: live %s, on save %s', (text, live, save) => {
    expect(maxTokensLiveKey(text)).toBe(live);
    expect(maxTokensSaveError(text)).toBe(save);
  });
});

describe('model form', () => {
  it('the name follows the id while typing, until it is changed by hand', () => {
    let id = '';
    let name = '';
    for (const next of ['g', 'gp', 'gpt', 'gpt-5']) {
      name = nameAfterModelId(name, id, next);
      id = next;
    }
    expect(name).toBe('gpt-5');
    expect(nameAfterModelId('My GPT', 'gpt-5', 'gpt-6')).toBe('My GPT');
    // Editing an entry whose name is its id.
    expect(nameAfterModelId('gpt-4', 'gpt-4', 'gpt-4o')).toBe('gpt-4o');
  });

  it('offers the eleven providers in order; a stored unknown provider shows as stored', () => {
    expect(MODEL_PROVIDER_PRESETS.map((p) => p.id)).toEqual([
      'openai',
      'anthropic',
      'google',
      'deepseek',
      'moonshot',
      'doubao',
      'qwen',
      'hunyuan',
      'zhipu',
      'minimax',
      'custom',
    ]);
    expect(
      MODEL_PROVIDER_PRESETS.every((p) => p.id === 'custom' || p.baseUrl.startsWith('https://')),
    ).toBe(true);
    expect(providerName('doubao')).toBe('豆包');
    expect(providerName('acme')).toBe('acme');
  });
});
