// The hub list's paging against a newer search: a scroll that comes after the search's answer
// but before the page has drawn it continues the search, never the list it replaced.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';

interface Deferred {
  params: Record<string, string | undefined>;
  resolve: (answer: unknown) => void;
}
const hub = vi.hoisted(() => ({ asked: [] as Deferred[] }));

vi.mock('../../../src/gateway', () => ({
  skillHubsApi: {
    list: (params: Record<string, string | undefined>) =>
      new Promise((resolve) => hub.asked.push({ params, resolve })),
  },
  skillsApi: { list: async () => ({ success: true, data: [] }) },
  authApi: {},
  useDataChanged: () => {},
}));

afterEach(() => {
  cleanup();
  hub.asked = [];
});

const entries = (name: string, from: number) =>
  Array.from({ length: 20 }, (_, i) => ({
    id: `${name}${from + i}`,
    name: `${name} ${from + i}`,
    description: '',
    version: '1.0.0',
    rating: 4,
    ratingCount: 1,
    installCount: 1,
  }));
const answer = (list: unknown[]) => ({ success: true, data: list });
const asked = () => hub.asked.map((d) => [d.params.page, d.params.keyword ?? null]);

async function mount() {
  await (await import('../../../src/i18n')).default.changeLanguage('zh-CN');
  const { SkillHubPage } = await import('../../../src/screens/skillHub/SkillHubPage');
  const { ScrollProvider } = await import('../../../src/app-context/appContext');
  const { AppThemeProvider } = await import('../../../src/theme');
  render(
    createElement(MemoryRouter, {
      initialEntries: ['/skill-hub'],
      children: createElement(AppThemeProvider, {
        theme: 'light',
        children: createElement(ScrollProvider, { children: createElement(SkillHubPage) }),
      }),
    }),
  );
}

describe('hub list paging', () => {
  it('a scroll between a search answer and its render asks for the search page 2', async () => {
    await mount();
    await act(async () => hub.asked[0].resolve(answer(entries('Table', 1))));
    const list = screen.getByTestId('hub-list');
    // jsdom lays nothing out, so the list is always at its bottom: a scroll asks for page 2.
    fireEvent.scroll(list);
    expect(asked()).toEqual([
      ['1', null],
      ['2', null],
    ]);

    fireEvent.change(screen.getByPlaceholderText('搜索技能...'), { target: { value: 'Note' } });
    fireEvent.click(screen.getByTestId('hub-search-button'));
    expect(asked().at(-1)).toEqual(['1', 'Note']);
    // The search answers; the scroll comes before React draws the answer.
    hub.asked[2].resolve(answer(entries('Note', 26)));
    await Promise.resolve();
    await Promise.resolve();
    fireEvent.scroll(list);
    await act(async () => {});

    expect(asked().at(-1)).toEqual(['2', 'Note']);
    // The replaced list's late page is dropped.
    await act(async () => hub.asked[1].resolve(answer(entries('Table', 21))));
    const names = [...list.querySelectorAll('[data-testid="hub-row"] strong')].map(
      (r) => r.textContent,
    );
    expect(names).toEqual(entries('Note', 26).map((e) => e.name));
  });
});
