// The DXF preview's bar: the file's name, the measuring switch and the clearing of measurements
// once the drawing is shown, and the count of layers (and of hidden ones).
import { Ruler, X } from 'lucide-react';
import { useFvT } from '../../i18n';
import { ToolButton } from '../../widgets';
import { Bar } from '../styles';
import type { Layer } from './logic';

export function DxfToolbar(props: {
  path: string;
  fileName: string;
  loading: boolean;
  layers: Layer[];
  measuring: boolean;
  measurementCount: number;
  onToggleMeasuring: () => void;
  onClearMeasurements: () => void;
}) {
  const t = useFvT();
  const { loading, layers, measuring, measurementCount } = props;
  const hidden = layers.filter((l) => !l.visible).length;
  return (
    <Bar>
      <span className="name" title={props.path}>
        {props.fileName}
      </span>
      <span className="spacer" />
      {!loading && (
        <>
          <ToolButton
            type="button"
            $on={measuring}
            aria-pressed={measuring}
            title={t('点选两点测量距离，Esc 取消')}
            onClick={props.onToggleMeasuring}
          >
            <Ruler size={14} />
            {measuring ? t('退出测距') : t('测距')}
          </ToolButton>
          {measurementCount > 0 && (
            <ToolButton
              type="button"
              title={t('清除全部测量标注')}
              onClick={props.onClearMeasurements}
            >
              <X size={14} />
              {t('清除测量')} ({measurementCount})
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
  );
}
