// A DXF drawing drawn by the WebGL viewer, with a system font for its text, a layer panel, the
// cursor in drawing coordinates and distance measuring on an overlay. Parsing runs on this page's
// thread: hence the size limit and the yield before it starts.
import { Ruler, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type PointerEvent } from 'react';
import styled, { useTheme } from 'styled-components';
import type { DxfViewer } from 'dxf-viewer';
import { PreviewPlaceholder } from '../../editor/PreviewHost';
import { errorText, readBinary } from '../../fs';
import { useFvT } from '../../i18n';
import type { PreviewProps } from '../../mounts';
import { formatSize } from '../../paths';
import { ToolButton } from '../../widgets';
import { LoadingOverlay, StatusLine } from '../frame';
import { sizeText, yieldOnce } from '../loading';
import { MIB } from '../logic';
import { Bar, Body, Frame } from '../styles';
import { systemFont } from './font';
import { LayerPanel } from './LayerPanel';
import {
  boundsValid,
  changeLayers,
  clearColour,
  cursorText,
  extentText,
  hasEntitiesSection,
  isClick,
  measure,
  phaseText,
  readLayers,
  type Bounds,
  type Layer,
  type LayerChange,
  type Measurement,
  type Point,
} from './logic';
import { drawOverlay } from './overlay';

/** Drawings above this are not previewed: parsing them would hold the page for too long. */
export const DXF_LIMIT = 20 * MIB;

const Stage = styled(Body)`
  overflow: hidden;
  display: flex;
  /* The viewer makes its container a relatively placed block: the flex row gives it its size. */
  .area {
    flex: 1;
    min-width: 0;
    min-height: 0;
  }
  canvas.overlay {
    position: absolute;
    inset: 0;
    pointer-events: none;
  }
  .font-warning {
    color: ${({ theme }) => theme.warning};
    cursor: help;
  }
`;

function destroy(viewer: DxfViewer | null) {
  try {
    viewer?.Destroy();
  } catch {
    // A viewer that lost its renderer is gone already.
  }
}

export default function DxfPreview({ path, fileName, size }: PreviewProps) {
  const t = useFvT();
  const theme = useTheme();
  const dark = theme.mode === 'dark';
  const ink = theme.primary || '#3b82f6';
  const tooLarge = (size ?? 0) > DXF_LIMIT;
  const limit = formatSize(DXF_LIMIT);

  const area = useRef<HTMLDivElement>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const viewer = useRef<DxfViewer | null>(null);
  const origin = useRef<Point>({ x: 0, y: 0 });
  const down = useRef<Point | null>(null);
  const darkNow = useRef(dark);
  darkNow.current = dark;

  const [shownSize, setShownSize] = useState(size);
  const [loading, setLoading] = useState(true);
  const [progress, setProgress] = useState('');
  // Kept with its path: a tab of another drawing shows the stage (and its area) at once.
  const [failed, setFailed] = useState({ path: '', error: '' });
  const error = failed.path === path ? failed.error : '';
  const [bounds, setBounds] = useState<Bounds | null>(null);
  const [layers, setLayers] = useState<Layer[]>([]);
  const [panelOpen, setPanelOpen] = useState(true);
  const [cursor, setCursor] = useState<Point | null>(null);
  const [measuring, setMeasuring] = useState(false);
  const [pending, setPending] = useState<Point | null>(null);
  const [measurements, setMeasurements] = useState<Measurement[]>([]);
  const [fontError, setFontError] = useState('');

  useEffect(() => {
    if (tooLarge) return;
    let cancelled = false;
    let url: string | null = null;
    const target = area.current!;
    setShownSize(size);
    setLoading(true);
    setProgress('');
    setFailed({ path: '', error: '' });
    setBounds(null);
    setLayers([]);
    setCursor(null);
    setMeasuring(false);
    setPending(null);
    setMeasurements([]);
    setFontError('');
    (async () => {
      try {
        const bytes = await readBinary(path);
        if (cancelled) return;
        setShownSize(bytes.byteLength);
        if (bytes.byteLength > DXF_LIMIT)
          throw new Error(t('文件超过 {{limit}}，为避免界面卡死已停止预览。', { limit }));
        const empty = t('该 DXF 未包含可显示的实体（可能只有 HEADER / TABLES，或文件为空）。');
        if (!hasEntitiesSection(new TextDecoder('latin1').decode(bytes))) throw new Error(empty);
        if (target.clientWidth < 2 || target.clientHeight < 2)
          throw new Error(t('预览区域尺寸为 0，无法初始化绘图画布。'));
        await yieldOnce();
        if (cancelled) return;
        const { DxfViewer } = await import('dxf-viewer');
        if (cancelled) return;
        url = URL.createObjectURL(new Blob([bytes], { type: 'application/dxf' }));
        const create = () => {
          const made = new DxfViewer(target, { autoResize: true, antialias: true });
          if (!made.HasRenderer())
            throw new Error(t('当前环境无法创建 WebGL 渲染器，DXF 预览不可用。'));
          made.SetClearColor(clearColour(darkNow.current));
          viewer.current = made;
          return made;
        };
        let shown = create();
        const font = await systemFont();
        if (cancelled) return;
        if (font.error) setFontError(font.error);
        const progressCbk = (phase: string) => {
          if (!cancelled) setProgress(phaseText(phase));
        };
        try {
          await shown.Load({ url, fonts: font.url ? [font.url] : null, progressCbk });
        } catch (first) {
          if (cancelled || !font.url) throw first;
          // The font broke the drawing: draw it again without text.
          setFontError(t('字体加载失败，文字无法显示'));
          destroy(shown);
          viewer.current = null;
          target.replaceChildren();
          shown = create();
          await shown.Load({ url, fonts: null, progressCbk });
        }
        if (cancelled) return;
        const found = shown.GetBounds();
        if (!boundsValid(found)) throw new Error(empty);
        const o = shown.GetOrigin();
        origin.current = { x: o?.x ?? 0, y: o?.y ?? 0 };
        setBounds(found);
        try {
          setLayers(readLayers(shown.GetLayers()));
        } catch {
          setLayers([]);
        }
        setLoading(false);
      } catch (e) {
        if (!cancelled) setFailed({ path, error: errorText(e) });
      }
    })();
    return () => {
      cancelled = true;
      destroy(viewer.current);
      viewer.current = null;
      target.replaceChildren();
      if (url) URL.revokeObjectURL(url);
    };
    // Only the file decides a new load; the theme is applied below without one.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [path, tooLarge]);

  // A theme change repaints the background; the layer colours are corrected against it anew.
  useEffect(() => {
    const shown = viewer.current;
    if (!shown || loading) return;
    try {
      shown.SetClearColor(clearColour(dark));
      const fresh = readLayers(shown.GetLayers());
      setLayers((old) =>
        fresh.map((l) => ({ ...l, visible: old.find((o) => o.name === l.name)?.visible ?? true })),
      );
    } catch {
      // The layer list stays as it was.
    }
  }, [dark, loading]);

  /** Drawing coordinates ↔ canvas pixels, through the viewer's camera and origin. */
  const toDrawing = useCallback((clientX: number, clientY: number): Point | null => {
    const shown = viewer.current;
    if (!shown) return null;
    const rect = shown.GetCanvas().getBoundingClientRect();
    if (!rect.width || !rect.height) return null;
    const camera = shown.GetCamera();
    const x = ((clientX - rect.left) / rect.width) * 2 - 1;
    const y = -((clientY - rect.top) / rect.height) * 2 + 1;
    const p = camera.position.clone().set(x, y, 1).unproject(camera);
    return { x: p.x + origin.current.x, y: p.y + origin.current.y };
  }, []);

  const toCanvas = useCallback((p: Point): Point | null => {
    const shown = viewer.current;
    if (!shown) return null;
    const rect = shown.GetCanvas().getBoundingClientRect();
    const camera = shown.GetCamera();
    const v = camera.position
      .clone()
      .set(p.x - origin.current.x, p.y - origin.current.y, 0)
      .project(camera);
    const out = { x: ((v.x + 1) / 2) * rect.width, y: ((1 - v.y) / 2) * rect.height };
    return Number.isFinite(out.x) && Number.isFinite(out.y) ? out : null;
  }, []);

  const redraw = useCallback(() => {
    const canvas = overlay.current;
    if (!canvas) return;
    drawOverlay(canvas, {
      measurements,
      pending,
      cursor,
      toCanvas,
      ink,
      halo: clearColour(dark),
    });
  }, [measurements, pending, cursor, toCanvas, ink, dark]);

  useEffect(redraw, [redraw]);

  // The viewer's own zoom, pan and resize move the drawing under the overlay.
  useEffect(() => {
    const shown = viewer.current;
    if (!shown || loading) return;
    shown.Subscribe('viewChanged', redraw);
    return () => {
      try {
        shown.Unsubscribe('viewChanged', redraw);
      } catch {
        // Destroyed with its canvas.
      }
    };
  }, [loading, redraw]);

  useEffect(() => {
    if (!measuring) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      if (pending) setPending(null);
      else setMeasuring(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [measuring, pending]);

  if (tooLarge)
    return (
      <PreviewPlaceholder
        title={t('图纸过大，无法预览')}
        message={t(
          '文件超过 {{limit}}。DXF 解析在主线程进行，超大图纸会让界面长时间无响应，请用外部程序打开。',
          { limit },
        )}
        path={path}
        size={size}
      />
    );
  if (error)
    return (
      <PreviewPlaceholder
        title={t('无法预览该图纸')}
        message={t('文件可能已损坏、不是有效的 DXF 文本，或包含不支持的内容：{{error}}', {
          error,
        })}
        path={path}
        size={shownSize}
      />
    );

  const onPointerDown = (event: PointerEvent) => {
    if (event.button === 0) down.current = { x: event.clientX, y: event.clientY };
  };
  const onPointerUp = (event: PointerEvent) => {
    const start = down.current;
    down.current = null;
    if (!measuring || !start || event.button !== 0) return;
    if (!isClick(start, { x: event.clientX, y: event.clientY })) return;
    const point = toDrawing(event.clientX, event.clientY);
    if (!point) return;
    if (!pending) {
      setPending(point);
      return;
    }
    const done = measure(pending, point);
    if (done) setMeasurements((list) => [...list, done]);
    setPending(null);
  };

  const hidden = layers.filter((l) => !l.visible).length;
  const changeLayer = (change: LayerChange) => {
    const next = changeLayers(layers, change);
    for (const layer of next.changed) {
      try {
        viewer.current?.ShowLayer(layer.name, layer.visible);
      } catch {
        // The panel still shows the choice.
      }
    }
    setLayers(next.layers);
  };

  const state = loading
    ? t(progress || '加载中…')
    : measuring
      ? pending
        ? t('测距：已选第一点，点选第二点（Esc 取消）')
        : t('测距：点选第一点（Esc 退出）')
      : measurements.length
        ? `${t('测距')} ${measurements.length} ${t('段')}`
        : t('已渲染');

  return (
    <Frame data-testid="dxf-preview">
      <Bar>
        <span className="name" title={path}>
          {fileName}
        </span>
        <span className="spacer" />
        {!loading && (
          <>
            <ToolButton
              type="button"
              $on={measuring}
              aria-pressed={measuring}
              title={t('点选两点测量距离，Esc 取消')}
              onClick={() => {
                setMeasuring(!measuring);
                setPending(null);
              }}
            >
              <Ruler size={14} />
              {measuring ? t('退出测距') : t('测距')}
            </ToolButton>
            {measurements.length > 0 && (
              <ToolButton
                type="button"
                title={t('清除全部测量标注')}
                onClick={() => setMeasurements([])}
              >
                <X size={14} />
                {t('清除测量')} ({measurements.length})
              </ToolButton>
            )}
            <span className="divider" />
          </>
        )}
        <span data-testid="dxf-layer-count">
          {loading
            ? t('加载中…')
            : `${layers.length} ${t('个图层')}` + (hidden ? ` · ${t('隐藏')} ${hidden}` : '')}
        </span>
      </Bar>
      <Stage
        style={{ cursor: measuring ? 'crosshair' : undefined }}
        onPointerDown={onPointerDown}
        onPointerUp={onPointerUp}
        onPointerMove={(e) => setCursor(toDrawing(e.clientX, e.clientY))}
        onPointerLeave={() => setCursor(null)}
        onWheel={redraw}
      >
        <div className="area" ref={area} data-testid="dxf-area" />
        <canvas
          className="overlay"
          ref={overlay}
          role="img"
          aria-label={measurements.map((m) => m.dist.toFixed(2)).join(', ')}
        />
        {!loading && layers.length > 0 && (
          <LayerPanel
            layers={layers}
            open={panelOpen}
            onOpen={setPanelOpen}
            onChange={changeLayer}
          />
        )}
      </Stage>
      <StatusLine
        items={[
          'DXF',
          sizeText(shownSize),
          `${t('范围')} ${extentText(bounds)}`,
          cursorText(cursor),
          state,
          ...(fontError
            ? [
                <span
                  key="font"
                  className="font-warning"
                  title={fontError}
                  data-testid="dxf-font-warning"
                >
                  {t('文字无法显示')}
                </span>,
              ]
            : []),
        ]}
      />
      {loading && <LoadingOverlay text={t(progress || '加载中…')} />}
    </Frame>
  );
}
