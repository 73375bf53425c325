// A failure outside every page (here the route table itself) shows the window's own failure
// with a way to reload, instead of an empty window.
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import i18n from '../../src/i18n';

vi.mock('../../src/app/routes', () => ({
  AppRoutes: () => {
    throw new Error('the routes failed');
  },
}));

import App from '../../src/app/App';

afterEach(cleanup);

it.each([
  ['zh-CN', '窗口出错了', '重新加载'],
  ['en-US', 'The window ran into an error', 'Reload'],
])('in %s the window shows its failure and a reload', async (language, title, reload) => {
  await i18n.changeLanguage(language);
  render(<App />);
  const failure = await waitFor(() => screen.getByTestId('render-failure'));
  expect(failure.dataset.level).toBe('app');
  expect(failure.textContent).toContain(title);
  expect(failure.textContent).toContain('the routes failed');
  expect(screen.getByRole('button').textContent).toBe(reload);
});
