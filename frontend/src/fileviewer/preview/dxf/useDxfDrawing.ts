// Loading a DXF drawing into the WebGL viewer: read, checked, parsed after a yield, drawn with a
// system font (again without text when the font breaks it), its bounds and layers read; the
// background and the layer colours follow the theme; the layer panel's choices go to the viewer.
import { useEffect, useRef, useState } from 'react';
import type { DxfViewer } from 'dxf-viewer';
import { errorText, readBinary } from '../../fs';
import { useFvT } from '../../i18n';
import { formatSize } from '../../paths';
import { yieldOnce } from '../loading';
import { MIB } from '../logic';
import { systemFont } from './font';
import {
  boundsValid,
  changeLayers,
  clearColour,
  hasEntitiesSection,
  phaseText,
  readLayers,
  type Bounds,
  type Layer,
  type LayerChange,
  type Point,
} from './logic';

/** Drawings above this are not previewed: parsing them would hold the page for too long. */
export const DXF_LIMIT = 20 * MIB;

function destroy(viewer: DxfViewer | null) {
  try {
    viewer?.Destroy();
  } catch {
    // A viewer that lost its renderer is gone already.
  }
}

export function useDxfDrawing(path: string, size: number | undefined, dark: boolean) {
  const t = useFvT();
  const tooLarge = (size ?? 0) > DXF_LIMIT;
  const limit = formatSize(DXF_LIMIT);
  const area = useRef<HTMLDivElement>(null);
  const viewer = useRef<DxfViewer | null>(null);
  const origin = useRef<Point>({ x: 0, y: 0 });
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

  return {
    tooLarge,
    limit,
    area,
    viewer,
    origin,
    shownSize,
    loading,
    progress,
    error,
    bounds,
    layers,
    changeLayer,
    fontError,
  };
}

export type DxfDrawing = ReturnType<typeof useDxfDrawing>;
