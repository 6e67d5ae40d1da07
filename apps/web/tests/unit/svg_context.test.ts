// @vitest-environment jsdom
// The recording context the plot paints through: what a canvas would draw comes out as SVG in
// sheet units, with strokes, dashes, arcs, clips and texts where the canvas puts them.
import { describe, expect, it } from 'vitest';
import { parseCanvasFont, SvgContext, type TextMeasurer } from '../../src/plot/svg_context';

/** Every character 5 px wide, ascent 8, descent 2: alignment is checkable by hand. */
const measure: TextMeasurer = (text) => ({ width: 5 * text.length, ascent: 8, descent: 2 });

function sheet(unit = 0.5, color?: (css: string, stop: boolean) => string) {
  const ctx = new SvgContext({ width: 200, height: 100, unit, measure, color });
  return { ctx, svg: ctx.svg };
}

function numbers(d: string | null): number[] {
  return (d ?? '').split(/[\s,A-Z]+/).filter(Boolean).map(Number);
}

describe('paths and strokes', () => {
  it('writes the sheet in its units, one straight piece as a line, more as a path', () => {
    const { ctx, svg } = sheet();
    expect([svg.getAttribute('width'), svg.getAttribute('height'), svg.getAttribute('viewBox')]).toEqual(['100mm', '50mm', '0 0 100 50']);
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(10, 20);
    ctx.lineTo(30, 40);
    ctx.stroke();
    ctx.translate(100, 0);
    ctx.beginPath();
    ctx.moveTo(0, 0);
    ctx.lineTo(10, 0);
    ctx.lineTo(10, 10);
    ctx.closePath();
    ctx.stroke();
    const line = svg.querySelector('line')!;
    expect(['x1', 'y1', 'x2', 'y2', 'stroke-width'].map((a) => line.getAttribute(a))).toEqual(['5', '10', '15', '20', '1']);
    expect(line.getAttribute('fill')).toBeNull();
    const path = svg.querySelector('path')!;
    expect(path.getAttribute('d')).toBe('M 50 0 L 55 0 L 55 5 Z');
    expect(path.getAttribute('fill')).toBe('none');
  });

  it('scales widths and dashes with the frame and keeps caps, joins and the odd dash list', () => {
    const { ctx, svg } = sheet(1);
    ctx.scale(2, 2);
    ctx.lineWidth = 0.5;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.setLineDash([3, 1, 2]);
    expect(ctx.getLineDash()).toEqual([3, 1, 2, 3, 1, 2]);
    ctx.beginPath();
    ctx.moveTo(0, 0);
    ctx.lineTo(5, 0);
    ctx.lineTo(5, 5);
    ctx.stroke();
    const path = svg.querySelector('path')!;
    expect(path.getAttribute('stroke-width')).toBe('1');
    expect(path.getAttribute('stroke-dasharray')).toBe('6,2,4,6,2,4');
    expect(path.getAttribute('stroke-linecap')).toBe('round');
    expect(path.getAttribute('stroke-linejoin')).toBe('round');
  });

  it.each([
    // canvas arc arguments, whether the sweep runs clockwise on the sheet, how far it turns
    ['a full circle drawn anticlockwise', [50, 50, 10, 0, -2 * Math.PI, true], false, 2 * Math.PI],
    ['a quarter clockwise', [50, 50, 10, 0, Math.PI / 2, false], true, Math.PI / 2],
    ['three quarters anticlockwise', [50, 50, 10, 0, Math.PI / 2, true], false, 1.5 * Math.PI],
  ] as const)('sweeps %s as the canvas does', (_name, args, clockwise, turn) => {
    const { ctx, svg } = sheet(1);
    ctx.beginPath();
    ctx.arc(...(args as unknown as [number, number, number, number, number, boolean]));
    ctx.stroke();
    const d = svg.querySelector('path, line')!.getAttribute('d')!;
    const arcs = d.match(/A [^A]+/g)!;
    expect(arcs).toHaveLength(Math.ceil(turn / (Math.PI / 2) - 1e-9));
    for (const a of arcs) {
      const [rx, ry, , , sweep, x, y] = numbers(a);
      expect([rx, ry]).toEqual([10, 10]);
      expect(sweep).toBe(clockwise ? 1 : 0);
      expect(Math.hypot(x! - 50, y! - 50)).toBeCloseTo(10, 6);
    }
  });

  it('draws an arc under a stretched frame as curves on the ellipse', () => {
    const { ctx, svg } = sheet(1);
    ctx.scale(3, 1);
    ctx.beginPath();
    ctx.arc(0, 0, 10, 0, Math.PI / 2);
    ctx.stroke();
    const d = svg.querySelector('path')!.getAttribute('d')!;
    expect(d).toMatch(/^M 30 0 C /);
    const pts = numbers(d);
    expect(pts.slice(-2)).toEqual([0, 10]);
  });

  it('fills by the even-odd rule when asked and plots the painted colours as the map says', () => {
    const { ctx, svg } = sheet(1, (css) => (css === '#12121c' ? '#ffffff' : '#000000'));
    ctx.fillStyle = '#12121c';
    ctx.beginPath();
    ctx.rect(0, 0, 10, 10);
    ctx.rect(2, 2, 6, 6);
    ctx.fill('evenodd');
    ctx.fillStyle = '#FF0000';
    ctx.fillRect(20, 20, 5, 5);
    const [ring, square] = Array.from(svg.querySelectorAll('path'));
    expect(ring!.getAttribute('fill-rule')).toBe('evenodd');
    expect(ring!.getAttribute('fill')).toBe('#ffffff');
    expect(square!.getAttribute('fill')).toBe('#000000');
    expect(square!.getAttribute('fill-rule')).toBeNull();
  });

  it('writes gradients into the definitions with their stops', () => {
    const { ctx, svg } = sheet(1);
    const g = ctx.createLinearGradient(0, 0, 10, 0);
    g.addColorStop(0, '#0000ff');
    g.addColorStop(1, '#ffff00');
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, 10, 10);
    const fill = svg.querySelector('path')!.getAttribute('fill')!;
    const def = svg.querySelector(`defs linearGradient#${/url\(#(.+)\)/.exec(fill)![1]}`)!;
    expect(Array.from(def.querySelectorAll('stop')).map((s) => s.getAttribute('stop-color'))).toEqual(['#0000ff', '#ffff00']);
  });
});

describe('clips and saved states', () => {
  it('clips what is drawn until the state is restored', () => {
    const { ctx, svg } = sheet(1);
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, 0, 10, 10);
    ctx.clip();
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.moveTo(0, 0);
    ctx.lineTo(20, 20);
    ctx.stroke();
    ctx.restore();
    ctx.beginPath();
    ctx.moveTo(0, 5);
    ctx.lineTo(20, 5);
    ctx.stroke();
    const group = svg.querySelector('g[clip-path]')!;
    const id = /url\(#(.+)\)/.exec(group.getAttribute('clip-path')!)![1];
    expect(svg.querySelector(`defs clipPath#${id} path`)!.getAttribute('d')).toBe('M 0 0 L 10 0 L 10 10 L 0 10 Z');
    expect(group.querySelectorAll('line')).toHaveLength(1);
    // Restored: the second line is outside the clip, at the width of before.
    const lines = svg.querySelectorAll(':scope > line');
    expect(lines).toHaveLength(1);
    expect(lines[0]!.getAttribute('stroke-width')).toBe('1');
  });
});

describe('text', () => {
  it('keeps the font, places the aligned text by its measure and never turns text into markup', () => {
    const { ctx, svg } = sheet(0.5);
    ctx.font = "20px 'Liberation Sans', sans-serif";
    ctx.translate(100, 50);
    ctx.rotate(-Math.PI / 2);
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText('<b>&x', 0, 0);
    const text = svg.querySelector('text')!;
    expect(text.children).toHaveLength(0);
    expect(text.textContent).toBe('<b>&x');
    expect(text.getAttribute('font-family')).toBe("'Liberation Sans', sans-serif");
    expect(text.getAttribute('font-size')).toBe('20');
    // Half the width (5 characters: 12.5 px) back along the text, 3 px down to the middle; the
    // text runs up the sheet from (100, 50) px, which is (50, 25) on the sheet.
    const m = numbers(text.getAttribute('transform')!.replace(/matrix\(|\)/g, ' '));
    expect(m.map((v) => Math.round(v * 1e6) / 1e6)).toEqual([0, -0.5, 0.5, 0, 51.5, 31.25]);
  });

  it.each([
    ['12.5px monospace', 12.5, 'monospace', 'normal'],
    ['bold 8px "Courier New", Courier, monospace', 8, '"Courier New", Courier, monospace', 'bold'],
    ['nonsense', 10, 'sans-serif', 'normal'],
  ])('reads the font %j', (font, size, family, weight) => {
    expect(parseCanvasFont(font)).toMatchObject({ size, family, weight });
  });
});
