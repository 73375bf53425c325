// The page's side of the document frame: a sandboxed frame without the page's origin, fed the
// document once it says it is ready and the theme whenever it changes. Of its messages only the
// ones that come from this frame and have the expected shape count; a clicked link opens in the
// system browser when it is a web or mail address.
import { useEffect, useRef, type CSSProperties } from 'react';
import { openExternal } from '../../platform';
import { safeExternalHref } from '../markdown/pipeline';
import { DOC_FRAME_URL, readFrameMessage, type DocKind, type FrameRequest } from './protocol';

export interface DocFrameProps {
  kind: DocKind;
  bytes: ArrayBuffer;
  dark: boolean;
  onRendered: (slideCount: number | undefined) => void;
  onError: (message: string) => void;
  title: string;
  className?: string;
  style?: CSSProperties;
}

export function DocFrame({ kind, bytes, dark, onRendered, onError, ...look }: DocFrameProps) {
  const frame = useRef<HTMLIFrameElement>(null);
  const ready = useRef(false);
  const latest = useRef({ dark, onRendered, onError });
  latest.current = { dark, onRendered, onError };

  const send = (request: FrameRequest) => frame.current?.contentWindow?.postMessage(request, '*');

  useEffect(() => {
    const target = frame.current;
    if (!target) return;
    ready.current = false;
    const onMessage = (event: MessageEvent) => {
      if (!target.contentWindow || event.source !== target.contentWindow) return;
      const message = readFrameMessage(event.data);
      if (!message) return;
      if (message.phase === 'ready') {
        if (ready.current) return;
        ready.current = true;
        send({ type: 'render', kind, bytes, dark: latest.current.dark });
      } else if (message.phase === 'rendered') latest.current.onRendered(message.slideCount);
      else if (message.phase === 'error') latest.current.onError(message.error);
      else {
        const href = safeExternalHref(message.href);
        if (href) void openExternal(href).catch(() => {});
      }
    };
    window.addEventListener('message', onMessage);
    target.src = DOC_FRAME_URL;
    return () => {
      window.removeEventListener('message', onMessage);
      ready.current = false;
      target.src = 'about:blank';
    };
  }, [kind, bytes]);

  useEffect(() => {
    if (ready.current) send({ type: 'theme', dark });
  }, [dark]);

  // allow-scripts alone: the frame runs in an opaque origin, so it reaches neither the page's
  // objects (the bridge among them) nor its storage, and it speaks only through messages.
  return <iframe ref={frame} sandbox="allow-scripts" {...look} />;
}
