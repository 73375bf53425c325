// What the Word and PowerPoint previews share below their bars: the document frame filling the
// body once the bytes are read, the status line and the overlay until the frame has rendered.
import type { ReactNode } from 'react';
import { useTheme } from 'styled-components';
import { DocFrame } from '../../../ui/docframe/DocFrame';
import type { DocKind } from '../../../ui/docframe/protocol';
import { LoadingOverlay, StatusLine } from '../frame';
import { Body } from '../styles';
import { frameStyle, type LoadedDocument } from './useDocument';

export function DocFrameBody({
  kind,
  doc,
  title,
  status,
  loading,
}: {
  kind: DocKind;
  doc: LoadedDocument;
  title: string;
  status: ReactNode[];
  /** The overlay's text while the frame has not rendered. */
  loading: string;
}) {
  const dark = useTheme().mode === 'dark';
  return (
    <>
      <Body style={{ overflow: 'hidden', display: 'flex' }}>
        {doc.bytes && (
          <DocFrame
            kind={kind}
            bytes={doc.bytes}
            dark={dark}
            onRendered={doc.onRendered}
            onError={doc.onError}
            title={title}
            style={frameStyle}
          />
        )}
      </Body>
      <StatusLine items={status} />
      {!doc.rendered && <LoadingOverlay text={loading} />}
    </>
  );
}
