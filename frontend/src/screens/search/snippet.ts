// Finding a query in a message and cutting the text around it. Both work on the message's own
// text: the match is found without lower-casing the whole text into something of another
// length (lower-cased "İ" is two code units), so its position is a position in the original,
// and a cut never falls inside a character.

/**
 * The first case-insensitive occurrence of `query` in `text` as [start, end) in `text`'s code
 * units, or null. `end` is `start` + the query's length.
 */
export function findMatch(text: string, query: string): [number, number] | null {
  if (!query) return null;
  const lowerQuery = query.toLowerCase();
  const lowerText = text.toLowerCase();
  // Where lower-casing kept every length, positions in the lower-cased text are the original's.
  if (lowerText.length === text.length && lowerQuery.length === query.length) {
    const start = lowerText.indexOf(lowerQuery);
    return start < 0 ? null : [start, start + query.length];
  }
  for (let start = 0; start + query.length <= text.length; start++) {
    if (text.slice(start, start + query.length).toLowerCase() === lowerQuery) {
      return [start, start + query.length];
    }
  }
  return null;
}

export interface Snippet {
  before: string;
  match: string;
  after: string;
}

export const SNIPPET_CONTEXT = 50;

/**
 * The match with up to 50 characters on each side; a longer side is cut and marked with "..."
 * (before the text on the left, after it on the right).
 */
export function snippetOf(text: string, start: number, end: number): Snippet {
  const before = Array.from(text.slice(0, start));
  const after = Array.from(text.slice(end));
  return {
    before:
      before.length > SNIPPET_CONTEXT
        ? `...${before.slice(-SNIPPET_CONTEXT).join('')}`
        : before.join(''),
    match: text.slice(start, end),
    after:
      after.length > SNIPPET_CONTEXT
        ? `${after.slice(0, SNIPPET_CONTEXT).join('')}...`
        : after.join(''),
  };
}
