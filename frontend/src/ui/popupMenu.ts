// The look of a popup menu: its floating surface and its rows. Each menu places and sizes the
// surface itself and adds what its rows hold.
import { css } from 'styled-components';

/** The floating panel: scrolls when its rows are more than it may show. */
export const popupSurface = css`
  overflow-y: auto;
  padding: 4px;
  border-radius: 10px;
  border: 1px solid ${({ theme }) => theme.border};
  background: ${({ theme }) => theme.surface};
  box-shadow: ${({ theme }) => theme.shadows.popup};
`;

/**
 * A row: an icon or mark, then its name, which is cut short with an ellipsis. Each menu gives
 * its rows their hover last, after its own states.
 */
export const popupEntry = css`
  display: flex;
  align-items: center;
  gap: 8px;
  padding: 7px 8px;
  border-radius: 8px;
  font-size: 13px;
  color: ${({ theme }) => theme.text};
  cursor: pointer;
  .name {
    flex: 1;
    min-width: 0;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
`;
