// The candlestick chart: price pane with grid, candles, cost lines, trade markers and the last
// price; volume pane below. Red rises and green falls, as the Chinese market reads them.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import styled from 'styled-components';
import {
  CHART_HEIGHT,
  CHART_WIDTH,
  MARGIN,
  chartGeometry,
  formatVolume,
  signedAmount,
  type ChartInput,
} from './chart';

export const RISE = '#e5484d';
export const FALL = '#1f9d55';
export const PLAYER_COLOUR = '#3b82f6';
export const BOT_COLOUR = '#f59e0b';

const Svg = styled.svg`
  display: block;
  width: 100%;
  height: auto;
  user-select: none;
  font-family: inherit;
  .grid {
    stroke: ${({ theme }) => theme.border};
    stroke-dasharray: 3 4;
  }
  .axis {
    fill: ${({ theme }) => theme.textSecondary};
    font-size: 10px;
  }
  .muted {
    fill: ${({ theme }) => theme.textSecondary};
  }
  .legend {
    fill: ${({ theme }) => theme.surface};
    fill-opacity: 0.85;
  }
  /* Texts drawn over candles keep a ring of the panel's colour, so both stay readable. */
  .halo {
    paint-order: stroke;
    stroke: ${({ theme }) => theme.surface};
    stroke-width: 3px;
    stroke-linejoin: round;
  }
`;

const Loading = styled.div`
  aspect-ratio: ${CHART_WIDTH} / ${CHART_HEIGHT};
  display: flex;
  align-items: center;
  justify-content: center;
  color: ${({ theme }) => theme.textSecondary};
  font-size: 14px;
`;

export interface KlineChartProps extends ChartInput {
  height?: number;
}

const colour = (rising: boolean) => (rising ? RISE : FALL);
const right = CHART_WIDTH - MARGIN.right;

function KlineChartView(props: KlineChartProps) {
  const { t } = useTranslation();
  const g = chartGeometry(props, props.height ?? CHART_HEIGHT);
  if (!g) return <Loading data-testid="kline-chart-loading">{t('game.kline.loading')}</Loading>;

  const volumeLabel = formatVolume(g.maxVolume, {
    unit: t('game.kline.volUnit'),
    wan: t('game.kline.volWan'),
    yi: t('game.kline.volYi'),
  });
  const lastColour = colour(g.last.rising);
  const changeColour = colour(g.last.change >= 0);
  const ownerColour = (owner: 'player' | 'bot') =>
    owner === 'player' ? PLAYER_COLOUR : BOT_COLOUR;

  return (
    <Svg
      viewBox={`0 0 ${CHART_WIDTH} ${g.height}`}
      preserveAspectRatio="xMidYMid meet"
      role="img"
      aria-label={t('game.kline.chart')}
      data-testid="kline-chart"
      data-candles={g.candles.length}
    >
      {g.grid.map((line) => (
        <g key={line.y}>
          <line className="grid" x1={MARGIN.left} x2={right} y1={line.y} y2={line.y} />
          <text className="axis" x={right + 4} y={line.y + 3}>
            {line.label}
          </text>
        </g>
      ))}

      <g data-testid="kline-candles">
        {g.candles.map((k) => (
          <g key={k.t} fill={colour(k.rising)} stroke={colour(k.rising)} data-t={k.t}>
            <line x1={k.x} x2={k.x} y1={k.wickTop} y2={k.wickBottom} strokeWidth={1} />
            <rect x={k.bodyX} y={k.bodyY} width={k.bodyWidth} height={k.bodyHeight} stroke="none" />
            <rect
              x={k.bodyX}
              y={k.volumeY}
              width={k.bodyWidth}
              height={k.volumeHeight}
              stroke="none"
              fillOpacity={0.45}
            />
          </g>
        ))}
      </g>

      {g.costs.map((cost) => (
        <g key={cost.owner} data-testid={`kline-cost-${cost.owner}`}>
          <line
            x1={MARGIN.left}
            x2={right}
            y1={cost.y}
            y2={cost.y}
            stroke={ownerColour(cost.owner)}
            strokeDasharray="6 4"
            strokeWidth={1.2}
          />
          <text
            className="halo"
            x={MARGIN.left + (cost.owner === 'player' ? 160 : 300)}
            y={cost.y - 4}
            fill={ownerColour(cost.owner)}
            fontSize={11}
            fontWeight={600}
          >
            {t(cost.owner === 'player' ? 'game.kline.playerCost' : 'game.kline.botCost')}{' '}
            {cost.price.toFixed(2)}
          </text>
        </g>
      ))}

      {g.markers.map((m, i) => (
        <polygon
          key={i}
          points={m.points}
          fill={ownerColour(m.owner)}
          data-testid={`kline-marker-${m.owner}-${m.side}`}
        />
      ))}

      <Legend you={t('game.kline.you')} bot={t('game.kline.bot')} />

      <g data-testid="kline-last-tag">
        <rect
          x={right + 1}
          y={g.last.y - 9}
          width={MARGIN.right - 2}
          height={18}
          rx={3}
          fill={lastColour}
        />
        <text
          x={right + MARGIN.right / 2}
          y={g.last.y + 4}
          fill="#fff"
          fontSize={11}
          textAnchor="middle"
        >
          {g.last.close.toFixed(2)}
        </text>
      </g>

      <g>
        <text
          className="halo"
          x={MARGIN.left + 6}
          y={MARGIN.top + 20}
          fontSize={22}
          fontWeight={700}
          fill={lastColour}
          data-testid="kline-last-close"
        >
          {g.last.close.toFixed(2)}
        </text>
        <text
          className="halo"
          x={MARGIN.left + 6}
          y={MARGIN.top + 38}
          fontSize={12}
          fill={changeColour}
          data-testid="kline-last-change"
        >
          {signedAmount(g.last.change)} {signedAmount(g.last.changePercent)}%
        </text>
      </g>

      <text className="muted" x={MARGIN.left + 2} y={g.volumePane.top + 10} fontSize={11}>
        {t('game.kline.volume')}
      </text>
      <text className="axis" x={right + 4} y={g.volumePane.top + 10} data-testid="kline-max-volume">
        {volumeLabel}
      </text>

      {g.dates.map((d) => (
        <text key={d.x} className="axis" x={d.x} y={g.height - 6} textAnchor="middle">
          {d.label}
        </text>
      ))}
    </Svg>
  );
}

/** A text's width at 11 px, close enough to lay out the legend: CJK glyphs are square. */
const labelWidth = (text: string) =>
  [...text].reduce((w, ch) => w + (/[\u2e80-\uffef]/.test(ch) ? 11 : 6.4), 0);

/** Both colours with their owners, at the top right of the price pane. */
function Legend(props: { you: string; bot: string }) {
  const youWidth = labelWidth(props.you);
  const width = 8 + 13 + youWidth + 14 + 13 + labelWidth(props.bot) + 8;
  const botX = 8 + 13 + youWidth + 14;
  return (
    <g transform={`translate(${right - width - 4}, ${MARGIN.top + 2})`}>
      <rect className="legend" width={width} height={20} rx={4} />
      <rect x={8} y={6} width={9} height={9} rx={2} fill={PLAYER_COLOUR} />
      <text className="muted" x={21} y={14} fontSize={11}>
        {props.you}
      </text>
      <rect x={botX} y={6} width={9} height={9} rx={2} fill={BOT_COLOUR} />
      <text className="muted" x={botX + 13} y={14} fontSize={11}>
        {props.bot}
      </text>
    </g>
  );
}

export const KlineChart = memo(KlineChartView);
