// A translation section: the same tree of texts in both languages. Leaves are texts, or lists
// (of texts or of records) that screens read whole or address by index.
export type TextTree = { [key: string]: string | TextTree | ReadonlyArray<string | TextTree> };

export interface Section {
  'zh-CN': TextTree;
  'en-US': TextTree;
}

export const LANGUAGES = ['zh-CN', 'en-US'] as const;
export type Language = (typeof LANGUAGES)[number];
