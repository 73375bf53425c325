// A PDF, one page at a time, with page navigation and three fit modes (pdf.js in its worker).
import { ChevronLeft, ChevronRight, ZoomIn, ZoomOut } from 'lucide-react';
import {
  getDocument,
  PDFWorker,
  type PDFDocumentProxy,
  type PDFPageProxy,
  type RenderTask,
} from 'pdfjs-dist';
import { useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import styled from 'styled-components';
import { PDF_OPTIONS } from '../../ui/pdf';
import { isDesktop } from '../../platform/env';
import { PreviewPlaceholder } from '../editor/PreviewHost';
import { errorText } from '../fs';
import { useFvT } from '../i18n';
import type { PreviewProps } from '../mounts';
import { ToolButton } from '../widgets';
import {
  PDF_MARGIN,
  PDF_ZOOM,
  pageFromInput,
  pdfScale,
  zoomStep,
  type PdfFit,
  type Size,
} from './logic';
import { useViewportSize } from './useViewportSize';
import { LoadingOverlay, StatusLine } from './frame';
import { Bar, Body, Frame } from './styles';
import { sizeText } from './loading';
import { pdfBytes, schemeServesPage } from './pdf/source';

const Stage = styled(Body)`
  display: flex;
  background: ${({ theme }) => theme.surfaceSoft};
  canvas {
    margin: auto;
    flex: none;
    background: #fff;
    box-shadow: 0 2px 10px rgba(0, 0, 0, 0.18);
  }
`;

interface Doc {
  pdf: PDFDocumentProxy;
  first: Size;
  count: number;
}

/** What the canvas shows: a page of a document at a scale. */
interface Painted {
  pdf: PDFDocumentProxy;
  page: number;
  scale: number;
}

const viaScheme = schemeServesPage(isDesktop, window.location.protocol);

// One pdf.js worker serves every PDF this window opens: starting one (a large script to load
// and compile) took about 100 ms of each opening. A document's end leaves it ready for the next.
let kept: PDFWorker | null = null;
const pdfWorker = () => (kept && !kept.destroyed ? kept : (kept = new PDFWorker()));

/** Starts drawing `page` at `scale` into `target`, sized for the screen's pixel ratio. */
function paint(page: PDFPageProxy, scale: number, target: HTMLCanvasElement) {
  const vp = page.getViewport({ scale });
  const ratio = Math.floor(window.devicePixelRatio || 1) || 1;
  target.width = Math.floor(vp.width * ratio);
  target.height = Math.floor(vp.height * ratio);
  target.style.width = `${Math.floor(vp.width)}px`;
  target.style.height = `${Math.floor(vp.height)}px`;
  const task = page.render({
    canvas: target,
    canvasContext: target.getContext('2d')!,
    viewport: vp,
    transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0],
  });
  return { task, size: { width: Math.round(vp.width), height: Math.round(vp.height) } };
}

const cancelledRender = (e: unknown) =>
  (e as { name?: string })?.name === 'RenderingCancelledException';

export default function PdfPreview({ path, fileName, size }: PreviewProps) {
  const t = useFvT();
  const [doc, setDoc] = useState<Doc | null>(null);
  const [error, setError] = useState('');
  const [shownSize, setShownSize] = useState(size);
  const [page, setPage] = useState(1);
  const [input, setInput] = useState('1');
  const [fit, setFit] = useState<PdfFit>('page');
  const [zoom, setZoom] = useState(1);
  const [rendered, setRendered] = useState<Size | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [stage, setStage] = useState<HTMLDivElement | null>(null);
  const viewport = useViewportSize(stage) ?? { width: 0, height: 0 };
  const painted = useRef<Painted | null>(null);
  // What the opening reads when page 1 is ready: the fit and stage size of that moment.
  const view = useRef({ fit, zoom, stage });
  view.current = { fit, zoom, stage };

  // Open the document and draw page 1 in one go: the bytes, the document, page 1 drawn at the
  // fit of the moment, then the page count and the picture shown together. The first PDF of the
  // window starts pdf.js's worker at once, while the bytes are still on their way.
  useEffect(() => {
    let cancelled = false;
    let task: ReturnType<typeof getDocument> | null = null;
    let render: RenderTask | null = null;
    const worker = pdfWorker();
    painted.current = null;
    setDoc(null);
    setError('');
    setPage(1);
    setInput('1');
    setRendered(null);
    (async () => {
      try {
        const data = await pdfBytes(path, viaScheme);
        if (cancelled) return;
        setShownSize(data.byteLength);
        task = getDocument({ data, worker, ...PDF_OPTIONS });
        const pdf = await task.promise;
        const one = await pdf.getPage(1);
        if (cancelled || !canvas.current) return;
        const unscaled = one.getViewport({ scale: 1 });
        const first = { width: unscaled.width, height: unscaled.height };
        const now = view.current;
        const box = { width: now.stage?.clientWidth ?? 0, height: now.stage?.clientHeight ?? 0 };
        const at = pdfScale(now.fit, now.zoom, first, box);
        const drawn = paint(one, at, canvas.current);
        render = drawn.task;
        await drawn.task.promise;
        if (cancelled) return;
        painted.current = { pdf, page: 1, scale: at };
        // Shown in this task: left to React's scheduler, the commit waited behind pdf.js's
        // own messages for a frame or two after the page was ready.
        flushSync(() => {
          setDoc({ pdf, first, count: pdf.numPages });
          setRendered(drawn.size);
        });
      } catch (e) {
        if (!cancelled && !cancelledRender(e)) setError(errorText(e));
      }
    })();
    return () => {
      cancelled = true;
      render?.cancel();
      // The worker outlives the document: pdf.js leaves a worker it was handed running.
      void task?.destroy();
    };
  }, [path]);

  const scale = pdfScale(fit, zoom, doc?.first ?? null, viewport);

  // Draw the current page when the page or the scale changes; what the canvas already shows is
  // not drawn again. A render still running when the next starts is cancelled.
  useEffect(() => {
    if (!doc || !canvas.current) return;
    const now = painted.current;
    if (now && now.pdf === doc.pdf && now.page === page && now.scale === scale) return;
    painted.current = null;
    let cancelled = false;
    let render: RenderTask | null = null;
    (async () => {
      try {
        const p = await doc.pdf.getPage(page);
        if (cancelled || !canvas.current) return;
        const drawn = paint(p, scale, canvas.current);
        render = drawn.task;
        await drawn.task.promise;
        if (cancelled) return;
        painted.current = { pdf: doc.pdf, page, scale };
        setRendered(drawn.size);
      } catch (e) {
        if (!cancelled && !cancelledRender(e)) setError(errorText(e));
      }
    })();
    return () => {
      cancelled = true;
      render?.cancel();
    };
  }, [doc, page, scale]);

  useEffect(() => setInput(String(page)), [page]);

  if (error)
    return (
      <PreviewPlaceholder
        title={t('无法预览该 PDF')}
        message={error}
        path={path}
        size={shownSize}
      />
    );

  const count = doc?.count ?? 0;
  const loading = doc === null;
  const applyInput = () => {
    const next = pageFromInput(input, count);
    if (next === null) setInput(String(page));
    else {
      setPage(next);
      setInput(String(next));
    }
  };
  const step = (direction: 1 | -1) => {
    setFit('none');
    setZoom(zoomStep(scale, direction, PDF_ZOOM));
  };
  const percent = `${Math.round(scale * 100)}%`;

  return (
    <Frame data-testid="pdf-preview">
      <Bar>
        <ToolButton
          type="button"
          title={t('上一页')}
          disabled={loading || page <= 1}
          onClick={() => setPage(page - 1)}
        >
          <ChevronLeft size={15} />
        </ToolButton>
        <input
          aria-label={t('页码')}
          value={input}
          disabled={loading}
          onChange={(e) => setInput(e.target.value)}
          onBlur={applyInput}
          onKeyDown={(e) => e.key === 'Enter' && applyInput()}
        />
        <span data-testid="pdf-count">/ {loading ? '–' : count}</span>
        <ToolButton
          type="button"
          title={t('下一页')}
          disabled={loading || page >= count}
          onClick={() => setPage(page + 1)}
        >
          <ChevronRight size={15} />
        </ToolButton>
        <span className="divider" />
        <ToolButton type="button" title={t('缩小')} disabled={loading} onClick={() => step(-1)}>
          <ZoomOut size={15} />
        </ToolButton>
        <span className="percent">{percent}</span>
        <ToolButton type="button" title={t('放大')} disabled={loading} onClick={() => step(1)}>
          <ZoomIn size={15} />
        </ToolButton>
        <ToolButton
          type="button"
          title={t('适应宽度')}
          $on={fit === 'width'}
          onClick={() => setFit('width')}
        >
          {t('宽')}
        </ToolButton>
        <ToolButton
          type="button"
          title={t('适应页面')}
          $on={fit === 'page'}
          onClick={() => setFit('page')}
        >
          {t('页')}
        </ToolButton>
        <ToolButton
          type="button"
          title={t('实际大小 (100%)')}
          $on={fit === 'none' && zoom === 1}
          onClick={() => {
            setFit('none');
            setZoom(1);
          }}
        >
          100%
        </ToolButton>
        <span className="spacer" />
        <span className="name" title={path}>
          {fileName}
        </span>
      </Bar>
      <Stage ref={setStage} style={{ padding: PDF_MARGIN }}>
        <canvas ref={canvas} style={loading ? { display: 'none' } : undefined} />
      </Stage>
      <StatusLine
        items={[
          loading ? t('解析中…') : `${t('第')} ${page} / ${count} ${t('页')}`,
          sizeText(shownSize),
          percent,
          rendered ? `${rendered.width} × ${rendered.height}` : '–',
        ]}
      />
      {loading && <LoadingOverlay text={t('正在解析 PDF…')} />}
    </Frame>
  );
}
