// A raster image with zoom, fit-to-window and drag-to-pan.
import { Maximize, ZoomIn, ZoomOut } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type PointerEvent } from 'react';
import styled from 'styled-components';
import { PreviewPlaceholder } from '../editor/PreviewHost';
import { useFvT } from '../i18n';
import type { PreviewProps } from '../mounts';
import { ToolButton } from '../widgets';
import {
  hasTransparency,
  IMAGE_ZOOM,
  imageScale,
  upperExtension,
  zoomStep,
  type Size,
} from './logic';
import { useViewportSize } from './useViewportSize';
import { LoadingOverlay, StatusLine } from './frame';
import { Bar, Body, Frame } from './styles';
import { sizeText, useLoaded } from './loading';

const Stage = styled(Body)<{ $checker: boolean; $pan: boolean }>`
  display: flex;
  cursor: ${({ $pan }) => ($pan ? 'grab' : 'default')};
  background-color: ${({ theme }) => theme.surfaceSoft};
  ${({ $checker }) =>
    $checker &&
    `background-image: conic-gradient(#0000 25%, #8882 0 50%, #0000 0 75%, #8882 0);
     background-size: 16px 16px;`}
  img {
    margin: auto;
    flex: none;
    user-select: none;
    -webkit-user-drag: none;
  }
`;

export default function ImagePreview({ path, fileName, size }: PreviewProps) {
  const t = useFvT();
  const loaded = useLoaded(path, size, (bytes) => URL.createObjectURL(new Blob([bytes])));
  const url = loaded.value;
  useEffect(() => () => void (url && URL.revokeObjectURL(url)), [url]);

  const [natural, setNatural] = useState<Size | null>(null);
  const [broken, setBroken] = useState(false);
  const [fit, setFit] = useState(true);
  const [zoom, setZoom] = useState(1);
  const stage = useRef<HTMLDivElement | null>(null);
  const [stageElement, setStageElement] = useState<HTMLDivElement | null>(null);
  const viewport = useViewportSize(stageElement);
  const setStageRef = useCallback((el: HTMLDivElement | null) => {
    stage.current = el;
    setStageElement(el);
  }, []);
  const drag = useRef<{ x: number; y: number; left: number; top: number } | null>(null);

  useEffect(() => {
    setNatural(null);
    setBroken(false);
    setFit(true);
    setZoom(1);
  }, [path]);

  const scale = imageScale(fit, zoom, natural, viewport);
  const step = (direction: 1 | -1) => {
    setFit(false);
    setZoom(zoomStep(scale, direction, IMAGE_ZOOM));
  };
  const larger =
    natural !== null &&
    viewport !== null &&
    (natural.width * scale > viewport.width || natural.height * scale > viewport.height);

  // Ctrl with the wheel zooms the image, not the page: a passive listener could not stop that.
  const wheelStep = useRef<((direction: 1 | -1) => void) | null>(null);
  wheelStep.current = natural ? step : null;
  useEffect(() => {
    if (!stageElement) return;
    const onWheel = (e: globalThis.WheelEvent) => {
      if (!e.ctrlKey || !wheelStep.current) return;
      e.preventDefault();
      wheelStep.current(e.deltaY < 0 ? 1 : -1);
    };
    stageElement.addEventListener('wheel', onWheel, { passive: false });
    return () => stageElement.removeEventListener('wheel', onWheel);
  }, [stageElement]);

  if (loaded.error || broken)
    return (
      <PreviewPlaceholder
        title={t('无法预览该图片')}
        message={loaded.error || t('当前环境无法解码该图片格式')}
        path={path}
        size={loaded.size}
      />
    );

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (!larger || !stage.current) return;
    drag.current = {
      x: e.clientX,
      y: e.clientY,
      left: stage.current.scrollLeft,
      top: stage.current.scrollTop,
    };
    e.currentTarget.setPointerCapture(e.pointerId);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || !stage.current) return;
    stage.current.scrollLeft = d.left - (e.clientX - d.x);
    stage.current.scrollTop = d.top - (e.clientY - d.y);
  };
  const percent = `${Math.round(scale * 100)}%`;
  const ready = natural !== null;

  return (
    <Frame data-testid="image-preview">
      <Bar>
        <ToolButton type="button" title={t('缩小')} disabled={!ready} onClick={() => step(-1)}>
          <ZoomOut size={15} />
        </ToolButton>
        <span className="percent" data-testid="image-percent">
          {percent}
        </span>
        <ToolButton type="button" title={t('放大')} disabled={!ready} onClick={() => step(1)}>
          <ZoomIn size={15} />
        </ToolButton>
        <span className="divider" />
        <ToolButton type="button" $on={fit} disabled={!ready} onClick={() => setFit(true)}>
          <Maximize size={14} />
          {t('适应窗口')}
        </ToolButton>
        <ToolButton
          type="button"
          $on={!fit && zoom === 1}
          disabled={!ready}
          onClick={() => {
            setFit(false);
            setZoom(1);
          }}
        >
          {t('实际大小 (100%)')}
        </ToolButton>
        <span className="spacer" />
        <span className="name" title={path}>
          {fileName}
        </span>
      </Bar>
      <Stage
        ref={setStageRef}
        $checker={hasTransparency(fileName)}
        $pan={larger}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      >
        {url && (
          <img
            src={url}
            alt={fileName}
            draggable={false}
            style={
              natural
                ? { width: natural.width * scale, height: natural.height * scale }
                : { visibility: 'hidden' }
            }
            onLoad={(e) =>
              setNatural({
                width: e.currentTarget.naturalWidth,
                height: e.currentTarget.naturalHeight,
              })
            }
            onError={() => setBroken(true)}
          />
        )}
      </Stage>
      <StatusLine
        items={[
          natural ? `${natural.width} × ${natural.height}` : t('解析中…'),
          sizeText(loaded.size),
          percent,
          upperExtension(fileName) || t('未知格式'),
        ]}
      />
      {!url && <LoadingOverlay text={t('正在加载图片…')} />}
    </Frame>
  );
}
