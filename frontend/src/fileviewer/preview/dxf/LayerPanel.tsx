// The drawing's layers: a header that folds the panel, the three bulk actions and one row per
// layer with its colour.
import { ChevronDown, ChevronRight, Layers } from 'lucide-react';
import styled from 'styled-components';
import { useFvT } from '../../i18n';
import type { Layer, LayerChange } from './logic';

const Panel = styled.div`
  position: absolute;
  top: 10px;
  right: 10px;
  width: 220px;
  max-height: calc(100% - 20px);
  display: flex;
  flex-direction: column;
  font-size: 12px;
  border: 1px solid ${({ theme }) => theme.border};
  border-radius: 8px;
  background: ${({ theme }) => theme.surface}f2;
  color: ${({ theme }) => theme.text};
  box-shadow: 0 4px 14px rgba(0, 0, 0, 0.16);
  z-index: 1;
  button {
    font: inherit;
    color: inherit;
    cursor: pointer;
  }
  .head {
    display: flex;
    align-items: center;
    gap: 6px;
    padding: 7px 8px;
    border: none;
    background: transparent;
    text-align: left;
  }
  .head .hidden {
    margin-left: auto;
    color: ${({ theme }) => theme.textSecondary};
  }
  .actions {
    display: flex;
    gap: 4px;
    padding: 0 8px 6px;
  }
  .actions button {
    flex: 1;
    padding: 3px 0;
    border: 1px solid ${({ theme }) => theme.border};
    border-radius: 5px;
    background: ${({ theme }) => theme.background};
  }
  ul {
    list-style: none;
    margin: 0;
    padding: 0 4px 6px;
    overflow: auto;
  }
  label {
    display: flex;
    align-items: center;
    gap: 6px;
    padding: 3px 4px;
    border-radius: 4px;
    cursor: pointer;
  }
  label:hover {
    background: ${({ theme }) => theme.surfaceHover};
  }
  .swatch {
    width: 12px;
    height: 12px;
    flex: none;
    border-radius: 3px;
    border: 1px solid rgba(127, 127, 127, 0.5);
  }
  .label {
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
`;

export function LayerPanel({
  layers,
  open,
  onOpen,
  onChange,
}: {
  layers: Layer[];
  open: boolean;
  onOpen: (open: boolean) => void;
  onChange: (change: LayerChange) => void;
}) {
  const t = useFvT();
  const hidden = layers.filter((l) => !l.visible).length;
  return (
    <Panel data-testid="dxf-layers">
      <button
        type="button"
        className="head"
        title={open ? t('收起图层面板') : t('展开图层面板')}
        onClick={() => onOpen(!open)}
      >
        {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        <Layers size={14} />
        <span>
          {t('图层')} {layers.length}
        </span>
        {hidden > 0 && (
          <span className="hidden">
            {t('隐藏')} {hidden}
          </span>
        )}
      </button>
      {open && (
        <>
          <div className="actions">
            <button type="button" onClick={() => onChange('all')}>
              {t('全部')}
            </button>
            <button type="button" onClick={() => onChange('none')}>
              {t('全无')}
            </button>
            <button type="button" onClick={() => onChange('invert')}>
              {t('反选')}
            </button>
          </div>
          <ul>
            {layers.map((layer) => (
              <li key={layer.name}>
                <label title={layer.label}>
                  <input
                    type="checkbox"
                    checked={layer.visible}
                    onChange={() => onChange({ toggle: layer.name })}
                  />
                  <span className="swatch" style={{ background: layer.colour }} />
                  <span className="label">{layer.label}</span>
                </label>
              </li>
            ))}
          </ul>
        </>
      )}
    </Panel>
  );
}
