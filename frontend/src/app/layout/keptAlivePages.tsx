// The pages the layout keeps mounted while hidden, so their state survives navigation: each
// covers the content area and shows only on its own path (or below it). Their code comes after
// the layout's, in chunks of their own.
import { lazyPage, type LazyPage } from '../lazyPage';

export const KEPT_ALIVE_PAGES: ReadonlyArray<{ path: string } & LazyPage> = [
  {
    path: '/remote-desktop',
    ...lazyPage(() =>
      import('../../screens/remote/RemoteDesktopPage').then((m) => m.RemoteDesktopPage),
    ),
  },
  {
    path: '/search',
    ...lazyPage(() => import('../../screens/search/SearchPage').then((m) => m.SearchPage)),
  },
];
