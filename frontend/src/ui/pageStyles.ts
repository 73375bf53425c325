// The frame of a full-window screen: the page (a full-height column on the window's background),
// a header and a centred column in a scrolling area below it, each screen setting its own widths
// and spacing; and the small borderless button that holds an icon.
import styled from 'styled-components';

export const Page = styled.div`
  height: 100%;
  display: flex;
  flex-direction: column;
  min-height: 0;
  background: ${({ theme }) => theme.background};
  color: ${({ theme }) => theme.text};
`;

/** The header, centred over the page's column (a screen sets its max-width and padding). */
export const PageHeader = styled.header`
  flex: 0 0 auto;
  width: 100%;
  margin: 0 auto;
  display: flex;
  align-items: center;
  gap: 12px;
  h1 {
    font-size: 20px;
    font-weight: 600;
  }
`;

/** The scrolling part of the page under its header. */
export const PageScroller = styled.div`
  flex: 1;
  min-height: 0;
  overflow-y: auto;
`;

/** The page's centred column (a screen sets its max-width and gap). */
export const PageColumn = styled.div`
  margin: 0 auto;
  display: flex;
  flex-direction: column;
`;

export const IconButton = styled.button`
  flex-shrink: 0;
  width: 32px;
  height: 32px;
  display: inline-flex;
  align-items: center;
  justify-content: center;
  padding: 0;
  border: none;
  border-radius: 8px;
  background: transparent;
  color: ${({ theme }) => theme.textSecondary};
  cursor: pointer;
  &:hover {
    background: ${({ theme }) => theme.surfaceHover};
    color: ${({ theme }) => theme.text};
  }
`;
