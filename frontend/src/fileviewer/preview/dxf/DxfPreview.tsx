// A DXF drawing drawn by the WebGL viewer, with a system font for its text, a layer panel, the
// cursor in drawing coordinates and distance measuring on an overlay. Parsing runs on this page's
// thread: hence the size limit and the yield before it starts.
import { useState } from 'react';
import styled, { useTheme } from 'styled-components';
import { PreviewPlaceholder } from '../../editor/PreviewHost';
import { useFvT } from '../../i18n';
import type { PreviewProps } from '../../mounts';
import { LoadingOverlay, StatusLine } from '../frame';
import { sizeText } from '../loading';
import { Body, Frame } from '../styles';
import { DxfToolbar } from './DxfToolbar';
import { LayerPanel } from './LayerPanel';
import { cursorText, extentText } from './logic';
import { useDxfDrawing } from './useDxfDrawing';
import { useDxfMeasuring } from './useDxfMeasuring';

export { DXF_LIMIT } from './useDxfDrawing';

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

export default function DxfPreview({ path, fileName, size }: PreviewProps) {
  const t = useFvT();
  const theme = useTheme();
  const dark = theme.mode === 'dark';
  const ink = theme.primary || '#3b82f6';
  const drawing = useDxfDrawing(path, size, dark);
  const measure = useDxfMeasuring(path, drawing, ink, dark);
  const [panelOpen, setPanelOpen] = useState(true);
  const { tooLarge, limit, shownSize, loading, progress, error, layers, fontError } = drawing;
  const { measuring, pending, measurements } = measure;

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
      <DxfToolbar
        path={path}
        fileName={fileName}
        loading={loading}
        layers={layers}
        measuring={measuring}
        measurementCount={measurements.length}
        onToggleMeasuring={measure.toggleMeasuring}
        onClearMeasurements={measure.clearMeasurements}
      />
      <Stage
        style={{ cursor: measuring ? 'crosshair' : undefined }}
        onPointerDown={measure.onPointerDown}
        onPointerUp={measure.onPointerUp}
        onPointerMove={measure.onPointerMove}
        onPointerLeave={measure.onPointerLeave}
        onWheel={measure.redraw}
      >
        <div className="area" ref={drawing.area} data-testid="dxf-area" />
        <canvas
          className="overlay"
          ref={measure.overlay}
          role="img"
          aria-label={measurements.map((m) => m.dist.toFixed(2)).join(', ')}
        />
        {!loading && layers.length > 0 && (
          <LayerPanel
            layers={layers}
            open={panelOpen}
            onOpen={setPanelOpen}
            onChange={drawing.changeLayer}
          />
        )}
      </Stage>
      <StatusLine
        items={[
          'DXF',
          sizeText(shownSize),
          `${t('范围')} ${extentText(drawing.bounds)}`,
          cursorText(measure.cursor),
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
