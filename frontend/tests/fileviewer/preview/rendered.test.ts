// The slide list's scale and numbering, what the page takes from the document frame, and the
// drawing preview's arithmetic.
import { describe, expect, it } from 'vitest';
import { readFrameMessage } from '../../../src/ui/docframe/protocol';
import { labelSlides, slideZoom } from '../../../src/ui/docframe/slides';
import {
  boundsValid,
  changeLayers,
  cursorText,
  extentText,
  hasEntitiesSection,
  isClick,
  layerColour,
  measure,
  readLayers,
} from '../../../src/fileviewer/preview/dxf/logic';

describe('presentations', () => {
  it.each([
    [1000, 0.74],
    [3000, 1.6],
    [300, 0.3],
    [1328, 1],
    [Number.NaN, 1],
  ])('a pane %s px wide scales the slides by %s', (width, zoom) => {
    expect(slideZoom(width)).toBeCloseTo(zoom, 2);
  });

  it('numbers every slide once, however often it runs', () => {
    const wrapper = document.createElement('div');
    wrapper.className = 'pptx-preview-wrapper';
    wrapper.style.height = '720px';
    for (let i = 0; i < 3; i++) {
      const slide = document.createElement('div');
      slide.className = `pptx-preview-slide-wrapper pptx-preview-slide-wrapper-${i}`;
      wrapper.append(slide);
    }
    expect(labelSlides(wrapper)).toBe(3);
    expect(labelSlides(wrapper)).toBe(3);
    const kinds = Array.from(wrapper.children, (c) =>
      c.className === 'fv-ppt-page-no' ? c.textContent : 'slide',
    );
    expect(kinds).toEqual(['slide', '1 / 3', 'slide', '2 / 3', 'slide', '3 / 3']);
    expect(wrapper.style.height).toBe('auto');
  });
});

describe('what the page takes from the document frame', () => {
  it.each([
    [{ phase: 'ready' }, { phase: 'ready' }],
    [
      { phase: 'rendered', slideCount: 4, extra: 'x' },
      { phase: 'rendered', slideCount: 4 },
    ],
    [{ phase: 'rendered' }, { phase: 'rendered' }],
    [
      { phase: 'error', error: 'bad zip' },
      { phase: 'error', error: 'bad zip' },
    ],
    [
      { phase: 'link', href: 'https://a.test/' },
      { phase: 'link', href: 'https://a.test/' },
    ],
    [{ phase: 'rendered', slideCount: 1.5 }, null],
    [{ phase: 'rendered', slideCount: '3' }, null],
    [{ phase: 'error', error: 'x'.repeat(5000) }, null],
    [{ phase: 'error', error: ['x'] }, null],
    [{ phase: 'invoke', cmd: 'fv_read_binary' }, null],
    [{ type: 'rendered' }, null],
    ['ready', null],
    [null, null],
  ])('%j → %j', (data, expected) => {
    expect(readFrameMessage(data)).toEqual(expected);
  });
});

describe('drawings', () => {
  it.each([
    [0xff0000, '#ff0000'],
    [0x1ff00ff, '#ff00ff'],
    [0x0000a0, '#0000a0'],
    [Number.NaN, '#808080'],
    [undefined, '#808080'],
  ])('layer colour %s reads %s', (colour, text) => {
    expect(layerColour(colour)).toBe(text);
  });

  it.each([
    [{ minX: 0, maxX: 10, minY: 5, maxY: 5 }, true],
    [{ minX: 0, maxX: 0, minY: 0, maxY: 0 }, false],
    [{ minX: Infinity, maxX: -Infinity, minY: Infinity, maxY: -Infinity }, false],
    [{ minX: 0, maxX: Number.NaN, minY: 0, maxY: 1 }, false],
    [null, false],
  ])('bounds %j can be shown: %s', (bounds, valid) => {
    expect(boundsValid(bounds)).toBe(valid);
  });

  it.each([
    ['0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n', true],
    ['  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nENDSEC\r\n', true],
    ['0\nSECTION\n2\nHEADER\n9\n$ENTITIES\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nENDSEC\n', false],
    ['', false],
  ])('an entities section in %j: %s', (text, found) => {
    expect(hasEntitiesSection(text)).toBe(found);
  });

  it('reads extents and the cursor with their decimals', () => {
    expect(extentText({ minX: 0, maxX: 1234.5, minY: 0, maxY: 12.34 })).toBe('1235 × 12.3');
    expect(extentText({ minX: 0, maxX: 9.876, minY: -1, maxY: 999.9 })).toBe('9.88 × 1001');
    expect(extentText(null)).toBe('–');
    expect(cursorText({ x: 3, y: -4.256 })).toBe('X 3.00  Y -4.26');
    expect(cursorText(null)).toBe('X –  Y –');
  });

  it('measures between two distinct points, and tells a click from a drag', () => {
    expect(measure({ x: 0, y: 0 }, { x: 3, y: 4 })?.dist.toFixed(2)).toBe('5.00');
    expect(measure({ x: 1, y: 1 }, { x: 1, y: 1 + 1e-7 })).toBeNull();
    expect(isClick({ x: 10, y: 10 }, { x: 14, y: 10 })).toBe(true);
    expect(isClick({ x: 10, y: 10 }, { x: 15, y: 10 })).toBe(false);
    expect(isClick({ x: 10, y: 10 }, { x: 13, y: 13 })).toBe(false);
  });

  it('changes only the layers whose visibility moves', () => {
    const start = readLayers([
      { name: 'A', displayName: 'Walls', color: 0xff0000 },
      { name: 'B', color: 0x00ff00 },
      { name: 'C', color: 0x0000ff },
    ]);
    expect(start.map((l) => l.label)).toEqual(['Walls', 'B', 'C']);
    const oneHidden = changeLayers(start, { toggle: 'B' });
    expect(oneHidden.changed.map((l) => l.name)).toEqual(['B']);
    const inverted = changeLayers(oneHidden.layers, 'invert');
    expect(inverted.layers.map((l) => l.visible)).toEqual([false, true, false]);
    expect(inverted.changed.map((l) => l.name)).toEqual(['A', 'B', 'C']);
    const all = changeLayers(inverted.layers, 'all');
    expect(all.changed.map((l) => l.name)).toEqual(['A', 'C']);
    expect(changeLayers(all.layers, 'all').changed).toEqual([]);
    expect(changeLayers(all.layers, 'none').layers.every((l) => !l.visible)).toBe(true);
  });
});
