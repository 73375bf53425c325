// The chat styles a user can pick (first-run dialog and settings page), in the order they are
// offered. The chosen id is saved as the settings record's `chatStyleId`; the texts are the
// `setup.styles.<id>.title` and `.description` translations.

export const CHAT_STYLE_IDS = ['friendly', 'professional', 'creative', 'concise'] as const;
export type ChatStyleId = (typeof CHAT_STYLE_IDS)[number];

export const DEFAULT_CHAT_STYLE: ChatStyleId = 'friendly';

export interface ChatStyle {
  id: ChatStyleId;
  titleKey: string;
  descriptionKey: string;
}

export const chatStyles: readonly ChatStyle[] = CHAT_STYLE_IDS.map((id) => ({
  id,
  titleKey: `setup.styles.${id}.title`,
  descriptionKey: `setup.styles.${id}.description`,
}));

/** The stored id when it names a style, else the default. */
export function chatStyleOrDefault(id: unknown): ChatStyleId {
  return (CHAT_STYLE_IDS as readonly unknown[]).includes(id)
    ? (id as ChatStyleId)
    : DEFAULT_CHAT_STYLE;
}
