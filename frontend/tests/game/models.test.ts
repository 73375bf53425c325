import { describe, expect, it } from 'vitest';
import { loadGameModels, toGameModels } from '../../src/game/models';

describe('model lists of the language-model panel', () => {
  const entries = [
    { id: 'sm1', modelName: 'Free', name: 'ignored' },
    { modelId: 42, name: 'By model id' },
    { id: 'bare' },
    { name: 'no id' },
    null,
  ];
  const expected = [
    { id: 'sm1', name: 'Free' },
    { id: '42', name: 'By model id' },
    { id: 'bare', name: 'bare' },
  ];
  it.each([
    ['an array', entries],
    ['{data: array}', { success: true, data: entries }],
    ['{data: {data: array}}', { data: { data: entries } }],
  ])('reads %s', (_name, answer) => {
    expect(toGameModels(answer)).toEqual(expected);
  });

  it.each([[undefined], [{ data: { items: [] } }], ['text']])('reads %j as empty', (answer) => {
    expect(toGameModels(answer)).toEqual([]);
  });

  it('asks for both lists and takes a failed one as empty', async () => {
    const lists = await loadGameModels({
      system: async () => [{ id: 'a' }],
      custom: async () => Promise.reject(new Error('500')),
    });
    expect(lists).toEqual({ system: [{ id: 'a', name: 'a' }], custom: [] });
  });
});
