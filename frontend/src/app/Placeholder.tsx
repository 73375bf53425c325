// The stand-in of a screen that is not built yet: the route exists, so navigation and guards
// behave as they will with the real screen.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';

const Box = styled.div`
  height: 100%;
  display: flex;
  flex-direction: column;
  align-items: center;
  justify-content: center;
  gap: 8px;
  color: ${({ theme }) => theme.textSecondary};
  background: ${({ theme }) => theme.background};
  h2 {
    font-size: 18px;
    font-weight: 600;
    color: ${({ theme }) => theme.text};
  }
  p {
    font-size: 14px;
  }
`;

/** `children`: the parts of the screen that are built already, under the notice. */
const Built = styled.div`
  width: min(560px, calc(100% - 48px));
  margin-top: 24px;
`;

export function Placeholder({ name, children }: { name: string; children?: ReactNode }) {
  const { t } = useTranslation();
  return (
    <Box data-screen={name}>
      <h2>{t('common.comingSoon.title')}</h2>
      <p>{t('common.comingSoon.text')}</p>
      {children ? <Built>{children}</Built> : null}
    </Box>
  );
}

export default Placeholder;
