// The pages the layout keeps mounted while hidden, so their state survives navigation: each
// covers the content area and shows only on its own path (or below it). Their screens replace
// the placeholders here.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import { SearchPage } from '../../screens/search/SearchPage';

function Pending({ titleKey }: { titleKey: string }) {
  const { t } = useTranslation();
  return <Box>{t(titleKey)}</Box>;
}

export const KEPT_ALIVE_PAGES: ReadonlyArray<{ path: string; element: ReactNode }> = [
  { path: '/remote-desktop', element: <Pending titleKey="layout.nav.remoteDesktop" /> },
  { path: '/search', element: <SearchPage /> },
];

const Box = styled.div`
  display: flex;
  align-items: center;
  justify-content: center;
  height: 100%;
  font-size: 15px;
  color: ${(p) => p.theme.textSecondary};
`;
