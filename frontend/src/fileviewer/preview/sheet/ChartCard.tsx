// One chart of the sheet as a card: title, subtitle, the picture and its legend.
import styled from 'styled-components';
import { useFvT } from '../../i18n';
import type { Chart } from './charts';
import { colourOf, drawChart, HEIGHT, PLOT, WIDTH, type Shape } from './drawing';

const Card = styled.figure`
  margin: 0;
  padding: 12px 14px 10px;
  border: 1px solid ${({ theme }) => theme.border};
  border-radius: 8px;
  background: ${({ theme }) => theme.surface};
  color: ${({ theme }) => theme.text};
  h4 {
    margin: 0;
    font-size: 13px;
  }
  .subtitle {
    font-size: 11px;
    color: ${({ theme }) => theme.textSecondary};
    margin: 2px 0 6px;
  }
  svg {
    display: block;
    width: 100%;
    height: 280px;
  }
  svg text {
    font-size: 10px;
    fill: ${({ theme }) => theme.textSecondary};
  }
  svg .gridline {
    stroke: ${({ theme }) => theme.border};
  }
  figcaption {
    display: flex;
    flex-wrap: wrap;
    gap: 4px 14px;
    font-size: 11px;
  }
  .swatch {
    display: inline-block;
    width: 10px;
    height: 10px;
    margin-right: 5px;
    border-radius: 2px;
    vertical-align: -1px;
  }
`;

const pointList = (points: [number, number][]) => points.map(([x, y]) => `${x},${y}`).join(' ');

function ShapeSvg({ shape }: { shape: Shape }) {
  const fill = colourOf(shape.colour);
  switch (shape.kind) {
    case 'rect':
      return (
        <rect
          data-testid="chart-bar"
          x={shape.x}
          y={shape.y}
          width={shape.width}
          height={shape.height}
          fill={fill}
        />
      );
    case 'line':
      return (
        <polyline points={pointList(shape.points)} fill="none" stroke={fill} strokeWidth={2} />
      );
    case 'area':
      return <polygon points={pointList(shape.points)} fill={fill} fillOpacity={0.2} />;
    case 'dot':
      return <circle cx={shape.x} cy={shape.y} r={shape.r} fill={fill} />;
    case 'slice':
      return <path d={shape.path} fill={fill} stroke="#fff" strokeWidth={1.5} />;
    case 'disc':
      return <circle cx={shape.cx} cy={shape.cy} r={shape.r} fill={fill} stroke="#fff" />;
  }
}

export function ChartCard({ chart }: { chart: Chart }) {
  const t = useFvT();
  const drawing = drawChart(chart);
  const pie = chart.type === 'pie' || chart.type === 'doughnut';
  const subtitle =
    chart.series.length === 1 ? chart.series[0].name : `${chart.series.length} ${t('个系列')}`;
  return (
    <Card data-testid="chart-card">
      <h4>{chart.title ?? `${t('图表')} ${chart.id}`}</h4>
      <div className="subtitle">{subtitle}</div>
      <svg viewBox={`0 0 ${WIDTH} ${HEIGHT}`} role="img" aria-label={chart.title}>
        {drawing.grid.map((line, i) => (
          <g key={`g${i}`}>
            <line className="gridline" x1={PLOT.left} x2={PLOT.right} y1={line.y} y2={line.y} />
            <text x={PLOT.left - 6} y={line.y + 3} textAnchor="end">
              {line.label}
            </text>
          </g>
        ))}
        {drawing.labels.map((label, i) => (
          <text key={`l${i}`} x={label.x} y={PLOT.bottom + 16} textAnchor="middle">
            <title>{label.full}</title>
            {label.text}
          </text>
        ))}
        {pie && <circle cx={240} cy={148} r={86} fill="none" stroke="#8883" />}
        {drawing.shapes.map((shape, i) => (
          <ShapeSvg key={i} shape={shape} />
        ))}
      </svg>
      {chart.hasLegend && chart.series.length > 0 && (
        <figcaption>
          {chart.series.map(({ name }, i) => (
            <span key={i}>
              <span className="swatch" style={{ background: colourOf(i) }} />
              {name}
            </span>
          ))}
        </figcaption>
      )}
    </Card>
  );
}
