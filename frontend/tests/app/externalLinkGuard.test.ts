import { describe, expect, it } from 'vitest';
import { isOutsideLink, promptCount, PROMPT_COUNT_KEY } from '../../src/app/externalLinkGuard';

describe('outside links', () => {
  it.each([
    ['https://quorvel.com/pricing', false],
    ['https://docs.quorvel.com/a', false],
    ['HTTPS://QUORVEL.COM/', false],
    ['https://quorvel.com./x', false],
    ['https://quorvel.com.evil.test/', true],
    ['https://evilquorvel.com/', true],
    ['https://evil.test/?next=quorvel.com', true],
    ['https://evil.test/quorvel.com', true],
    ['http://127.0.0.1:5173/page', true],
    ['http://localhost:3001/', true],
    ['mailto:a@quorvel.com', false],
    ['#/settings', false],
    ['/relative', false],
    [null, false],
  ])('%s → %s', (href, outside) => expect(isOutsideLink(href)).toBe(outside));

  it('the accepted-prompt count reads unreadable values as 0', () => {
    for (const [stored, count] of [
      [null, 0],
      ['1', 1],
      ['2', 2],
      ['abc', 0],
      ['-3', 0],
    ] as const) {
      if (stored === null) localStorage.removeItem(PROMPT_COUNT_KEY);
      else localStorage.setItem(PROMPT_COUNT_KEY, stored);
      expect(promptCount()).toBe(count);
    }
  });
});
