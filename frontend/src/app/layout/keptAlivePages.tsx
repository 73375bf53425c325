// The pages the layout keeps mounted while hidden, so their state survives navigation: each
// covers the content area and shows only on its own path (or below it).
import type { ReactNode } from 'react';
import { SearchPage } from '../../screens/search/SearchPage';
import { RemoteDesktopPage } from '../../screens/remote/RemoteDesktopPage';

export const KEPT_ALIVE_PAGES: ReadonlyArray<{ path: string; element: ReactNode }> = [
  { path: '/remote-desktop', element: <RemoteDesktopPage /> },
  { path: '/search', element: <SearchPage /> },
];
