// @vitest-environment jsdom
// The plot engine over a drawing's display items: the sheet is placed as the page setup says,
// drawing text never becomes markup, and the PDF is read back by poppler (size, text, fonts,
// pixels where the lines are).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CadBridge } from '../../src/bridge/kernel_bridge';
import type { DisplayEntity } from '../../src/bridge/display_list';
import {
  PDF_CJK_FONT_MISSING, PDF_CJK_FONT_URL, PDF_DRAWING_FONT_URL, PlotEngine, placePlot, plotColor, sanitizeSvg,
  type PlotPageSetup,
} from '../../src/plot/plot_engine';
import { roughMeasure } from '../../src/plot/svg_context';
import { useLocaleForTests } from '../../src/i18n/i18n';

/**
 * A drawing whose extents, (20, 20) to (277, 190), sit at scale 1 in the middle of an A4
 * landscape sheet with 10 mm margins: drawing x is paper x, drawing y is 210 − paper y.
 */
function drawing(text = 'PLOT CHECK <b>'): DisplayEntity[] {
  const base = { layer: '0', color: '7', visible: true };
  return [
    { ...base, id: 'top', type: 'Line', x1: 20, y1: 190, x2: 277, y2: 190, lineweight: 1 },
    { ...base, id: 'dashed', type: 'Line', x1: 20, y1: 20, x2: 277, y2: 20, ltPattern: [10, -5] },
    { ...base, id: 'circle', type: 'Circle', cx: 148.5, cy: 105, r: 40, lineweight: 0.5 },
    { ...base, id: 'text', type: 'Text', x: 30, y: 150, height: 8, rotation: 0, text },
    { ...base, id: 'hidden', type: 'Line', x1: 20, y1: 100, x2: 277, y2: 100, visible: false },
    { ...base, id: 'noplot', type: 'Line', x1: 20, y1: 110, x2: 277, y2: 110, layer: 'Notes' },
  ];
}

const A4_LANDSCAPE = {
  paper_size: 'A4', orientation: 'Landscape', paper_width: 297, paper_height: 210,
  margins: { left: 10, right: 10, top: 10, bottom: 10 }, plot_offset_x: 0, plot_offset_y: 0,
  plot_scale: 1, plot_centered: true, plot_to_fit: false,
};

function engineOver(
  items: DisplayEntity[], extents: object | null = { minX: 20, minY: 20, maxX: 277, maxY: 190 },
  page: { sysvars?: Record<string, string>; setup?: object; canvas?: { width: number; height: number } } = {},
): PlotEngine {
  const bridge = {
    layoutList: () => ({ status: 'ok', current_id: 0, layouts: [{ id: 0, name: 'Model' }] }),
    getKernelPageSetup: () => ({ ...A4_LANDSCAPE, ...page.setup }),
    extents: () => extents,
    displayList: () => items,
    layers: () => [{ name: '0', plot: true }, { name: 'Notes', plot: false }],
    getSysvarValue: (name: string) => page.sysvars?.[name] ?? null,
    getSysvarNumber: () => null,
    // 2 pixels per unit, the drawing's origin 100 pixels from the canvas's left and 300 from its top.
    view: () => ({ scale: 2, offsetX: 100, offsetY: 300 }),
  } as unknown as CadBridge;
  return new PlotEngine(bridge, { canvasSize: () => page.canvas ?? null, measure: roughMeasure });
}

describe('plot preview', () => {
  it('copies only the plot\'s own elements and attributes', () => {
    const hostile = `<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm" viewBox="0 0 10 10" onload="alert(1)">
<script>alert(2)</script>
<foreignObject><div xmlns="http://www.w3.org/1999/xhtml">x</div></foreignObject>
<line x1="0" y1="0" x2="10" y2="10" stroke="javascript:alert(3)" stroke-width="0.25" onclick="alert(4)"/>
<g clip-path="url(https://example.invalid/x)"><text x="1" y="1" font-size="2" fill="rgb(0,0,0)">&lt;img src=x onerror=alert(5)&gt;</text></g>
</svg>`;
    const svg = sanitizeSvg(hostile)!;
    expect(svg).not.toBeNull();
    expect(svg.getAttribute('onload')).toBeNull();
    expect(svg.querySelector('script, foreignObject, img')).toBeNull();
    const line = svg.querySelector('line')!;
    expect(line.getAttribute('stroke')).toBeNull();
    expect(line.getAttribute('onclick')).toBeNull();
    expect(line.getAttribute('stroke-width')).toBe('0.25');
    expect(svg.querySelector('g')!.getAttribute('clip-path')).toBeNull();
    const text = svg.querySelector('text')!;
    expect(text.children.length).toBe(0);
    expect(text.textContent).toBe('<img src=x onerror=alert(5)>');
    expect(sanitizeSvg('<html/>')).toBeNull();
  });

  it('plots what shows on layers that plot, placed on the paper, in millimetres, black on white', () => {
    const preview = engineOver(drawing()).generatePreview();
    expect(preview.ok).toBe(true);
    if (!preview.ok) return;
    const { svg } = preview.value;
    expect(preview.value).toMatchObject({ widthMm: 297, heightMm: 210, count: 4, placement: { scale: 1, x0: 20, y0: 20 } });
    expect([svg.getAttribute('width'), svg.getAttribute('viewBox')]).toEqual(['297mm', '0 0 297 210']);
    const lines = Array.from(svg.querySelectorAll('line')).map((l) => ['y1', 'stroke-width', 'stroke', 'stroke-dasharray'].map((a) => l.getAttribute(a)));
    // The lineweights in millimetres; the dash pattern in drawing units at scale 1.
    expect(lines).toEqual([['20', '1', '#000000', null], ['190', '0.25', '#000000', '10,5']]);
    const circle = svg.querySelector('path')!;
    expect(circle.getAttribute('stroke-width')).toBe('0.5');
    expect(circle.getAttribute('d')).toMatch(/^M 188\.5 105 A 40 40 /);
    const text = svg.querySelector('text')!;
    expect(text.textContent).toBe('PLOT CHECK <b>');
    expect(text.children).toHaveLength(0);
    expect(text.getAttribute('font-family')).toMatch(/^"Liberation Sans"/);
  });

  it.each([
    ['no extents', null, {}, '图形为空', 'drawing is empty'],
    ['margins wider than the paper', undefined, { margins: { left: 150, right: 150, top: 10, bottom: 10 } }, '页面设置错误: 页边距超出图纸尺寸', 'page setup error: margins exceed paper size'],
    ['a single point', { minX: 5, minY: 5, maxX: 5, maxY: 5 }, {}, '页面设置错误: 图形为空', 'page setup error: drawing is empty'],
  ])('refuses a plot with %s in the interface language', (_case, area, change, chinese, english) => {
    const setup: PlotPageSetup = {
      paperSize: { name: 'A4', width: 297, height: 210 }, orientation: 'landscape', plotArea: 'extents', scale: 1,
      offsetX: 0, offsetY: 0, margins: { left: 10, right: 10, top: 10, bottom: 10 }, plotToFit: false, plotCentered: true, ...change,
    };
    const placed = () => placePlot(setup, area === undefined ? { minX: 0, minY: 0, maxX: 100, maxY: 50 } : area);
    expect(placed()).toEqual({ ok: false, message: chinese });
    useLocaleForTests('en');
    try {
      expect(placed()).toEqual({ ok: false, message: english });
    } finally {
      useLocaleForTests('zh-CN');
    }
  });

  it('fits, centres or offsets the plotted area on the printable part of the paper', () => {
    const setup: PlotPageSetup = {
      paperSize: { name: 'A4', width: 210, height: 297 }, orientation: 'portrait', plotArea: 'extents', scale: 1,
      offsetX: 0, offsetY: 0, margins: { left: 10, right: 10, top: 10, bottom: 10 }, plotToFit: false, plotCentered: true,
    };
    const line = { minX: 0, minY: 0, maxX: 100, maxY: 50 };
    expect(placePlot(setup, line)).toEqual({ ok: true, value: { scale: 1, x0: 55, y0: 123.5, minX: 0, minY: 0 } });
    expect(placePlot({ ...setup, plotToFit: true }, line)).toMatchObject({ ok: true, value: { scale: 1.9 } });
    expect(placePlot({ ...setup, plotCentered: false, offsetX: 3, offsetY: 4 }, line)).toMatchObject({ ok: true, value: { x0: 3, y0: 4 } });
  });

  it.each([
    // The A4 landscape sheet without margins is 297 × 210: the fitted scale is the smaller ratio.
    ['extents', {}, { minX: 20, minY: 20, scale: 297 / 257 }],
    ['limits', { sysvars: { LIMMIN: '0,0', LIMMAX: '420,297' } }, { minX: 0, minY: 0, scale: 210 / 297 }],
    ['display', { canvas: { width: 400, height: 300 } }, { minX: -50, minY: 0, scale: 210 / 150 }],
    ['window', {}, { minX: -5, minY: -5, scale: 21 }],
  ] as const)('plots the %s', (area, page, box) => {
    const engine = engineOver(drawing(), undefined, { ...page, setup: { plot_to_fit: true, margins: { left: 0, right: 0, top: 0, bottom: 0 } } });
    engine.setPlotArea(area);
    engine.setPlotWindow({ minX: -5, minY: -5, maxX: 5, maxY: 5 });
    const preview = engine.generatePreview();
    expect(preview.ok).toBe(true);
    if (!preview.ok) return;
    const p = preview.value.placement;
    expect([p.minX, p.minY]).toEqual([box.minX, box.minY]);
    expect(p.scale).toBeCloseTo(box.scale, 9);
  });

  it('plots every colour black and the drawing area\'s own colour white; gradients in greys', () => {
    expect(['#FF0000', '#FFFFFF', '#12121c'].map((c) => plotColor(c))).toEqual(['#000000', '#000000', '#ffffff']);
    expect(plotColor('#0000ff', true)).toBe('#1d1d1d');
  });
});

const poppler = existsSync('/usr/bin/pdfinfo') && existsSync('/usr/bin/pdftoppm');
const DRAWING_FONT = '/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf';

describe.runIf(poppler)('plot to PDF', () => {
  // jsdom lays nothing out; svg2pdf only needs a text's width for its anchor.
  const proto = window.SVGElement.prototype as unknown as { getBBox?: () => DOMRect };
  proto.getBBox ??= function (this: SVGElement) {
    return { x: 0, y: 0, width: (this.textContent ?? '').length * 4, height: 8 } as DOMRect;
  };

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('makes one A4 landscape page that poppler reads and renders, its text in the drawing face', async () => {
    vi.stubGlobal('fetch', async (url: URL) => (String(url).endsWith(PDF_DRAWING_FONT_URL) && existsSync(DRAWING_FONT)
      ? new Response(readFileSync(DRAWING_FONT)) : new Response('', { status: 404 })));
    const pdf = await engineOver(drawing()).exportPDF();
    expect(pdf.ok).toBe(true);
    if (!pdf.ok) return;
    const dir = mkdtempSync(join(tmpdir(), 'plot-'));
    const file = join(dir, 'plot.pdf');
    writeFileSync(file, pdf.value);

    const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
    expect(info).toMatch(/Pages:\s+1/);
    const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info)!;
    expect(Number(size[1])).toBeCloseTo((297 / 25.4) * 72, 0);
    expect(Number(size[2])).toBeCloseTo((210 / 25.4) * 72, 0);
    expect(execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' })).toContain('PLOT CHECK <b>');
    if (existsSync(DRAWING_FONT)) expect(execFileSync('pdffonts', [file], { encoding: 'utf8' })).toMatch(/Liberation ?Sans.*yes/);

    // 72 dpi grey map: 1 px = 25.4/72 mm.
    execFileSync('pdftoppm', ['-r', '72', '-gray', file, join(dir, 'page')]);
    const pgm = readFileSync(join(dir, 'page-1.pgm'));
    const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.subarray(0, 40).toString('latin1'))!;
    const width = Number(header[1]);
    const offset = header[0].length;
    const px = (xMm: number, yMm: number) => {
      const x = Math.round((xMm / 25.4) * 72), y = Math.round((yMm / 25.4) * 72);
      let darkest = 255;
      for (let dy = -1; dy <= 1; ++dy) darkest = Math.min(darkest, pgm[offset + (y + dy) * width + x]!);
      return darkest;
    };
    expect(px(150, 20)).toBeLessThan(128);   // the top line
    expect(px(148.5, 65)).toBeLessThan(160); // the top of the circle
    expect(px(150, 45)).toBeGreaterThan(200); // paper between them
    expect(px(250, 140)).toBeGreaterThan(200);
  }, 30_000);
});

const CJK_FONT = '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf';
const CJK_PLOT = drawing('图纸标题 A1');

describe.runIf(poppler)('plot to PDF with Chinese text', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.runIf(existsSync(CJK_FONT))('embeds the TrueType CJK face, subset, and keeps the text readable', async () => {
    const asked: string[] = [];
    vi.stubGlobal('fetch', async (url: URL) => {
      asked.push(String(url));
      return String(url).endsWith(PDF_CJK_FONT_URL) ? new Response(readFileSync(CJK_FONT)) : new Response('', { status: 404 });
    });
    const pdf = await engineOver(CJK_PLOT).exportPDF();
    expect(pdf.ok).toBe(true);
    if (!pdf.ok) return;
    expect(pdf.notice).toBeUndefined();
    expect(asked.filter((u) => u.endsWith(PDF_CJK_FONT_URL))).toHaveLength(1);
    // Subset: far smaller than the 4 MB face.
    expect(pdf.value.length).toBeLessThan(400_000);
    const file = join(mkdtempSync(join(tmpdir(), 'plot-cjk-')), 'plot.pdf');
    writeFileSync(file, pdf.value);
    expect(execFileSync('pdffonts', [file], { encoding: 'utf8' })).toMatch(/DroidSansFallback.*yes/);
    expect(execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' }).replace(/\s+/g, '')).toContain('图纸标题A1');
  }, 60_000);

  it.each([
    ['the font is not served', async () => new Response('not found', { status: 404 })],
    ['the answer is no font', async () => new Response('<html></html>')],
    ['the fetch fails', async () => { throw new TypeError('offline'); }],
  ])('exports anyway with a notice when %s', async (_case, answer) => {
    vi.stubGlobal('fetch', answer);
    const pdf = await engineOver(CJK_PLOT).exportPDF();
    expect(pdf.ok).toBe(true);
    if (pdf.ok) expect(pdf.notice).toBe(PDF_CJK_FONT_MISSING);
  }, 30_000);

  it('asks for no CJK font when every text is Latin', async () => {
    const fetched = vi.fn(async (_url: URL) => new Response('', { status: 404 }));
    vi.stubGlobal('fetch', fetched);
    const pdf = await engineOver(drawing()).exportPDF();
    expect(pdf.ok && pdf.notice).toBe(undefined);
    expect(fetched.mock.calls.map((c) => String(c[0])).filter((u: string) => u.endsWith(PDF_CJK_FONT_URL))).toEqual([]);
  }, 30_000);
});

describe('page setup over the kernel\'s records', () => {
  /** Two layouts' records as the kernel keeps them; the engine holds none of its own. */
  function engineOverLayouts() {
    const writes: [number, Record<string, unknown>][] = [];
    const record = (paper: string) => ({
      paper_size: paper, orientation: 'Landscape', paper_width: 297, paper_height: 210,
      margins: { left: 10, right: 10, top: 10, bottom: 10 }, plot_offset_x: 0, plot_offset_y: 0,
      plot_scale: 1, plot_centered: true, plot_to_fit: false,
    });
    const records = new Map([[0, record('A4')], [1, record('A3')]]);
    const bridge = {
      layoutList: () => ({ status: 'ok', current_id: 0, layouts: [{ id: 0, name: 'Model' }, { id: 1, name: 'Sheet' }] }),
      getKernelPageSetup: (id: number) => records.get(id) ?? null,
      setKernelPageSetup: (id: number, change: Record<string, unknown>) => {
        writes.push([id, change]);
        return { status: 'ok' };
      },
    } as unknown as CadBridge;
    return { engine: new PlotEngine(bridge), writes };
  }

  it.each([
    ['setPaperSize', () => ['Tabloid'], true, { paper_size: 'Tabloid' }],
    ['setPaperSize', () => ['letter'], false, null],
    ['setPaperSize', () => ['AnsiC'], false, null],
    ['setScale', () => [0], false, null],
    ['setScale', () => [-2], false, null],
    ['setScale', () => [Number.NaN], false, null],
    ['setScale', () => [0.5], true, { plot_scale: 0.5, plot_to_fit: false }],
    ['setOffset', () => [3, -4], true, { plot_offset_x: 3, plot_offset_y: -4, plot_centered: false }],
    ['setPlotArea', () => ['window'], true, null],
    ['setPlotArea', () => ['everything'], false, null],
  ] as const)('%s(%j) answers %s and writes %j', (method, args, answer, written) => {
    const { engine, writes } = engineOverLayouts();
    expect((engine[method] as (...a: unknown[]) => boolean)(...args())).toBe(answer);
    expect(writes).toEqual(written ? [[0, written]] : []);
  });

  it('reads and changes the activated layout\'s record until the current layout is asked for again', () => {
    const { engine, writes } = engineOverLayouts();
    engine.setPlotArea('display');
    expect(engine.getPageSetup()).toMatchObject({ paperSize: { name: 'A4', width: 297, height: 210 }, orientation: 'landscape', plotArea: 'display' });
    engine.activateLayoutPageSetup('Sheet');
    expect(engine.getPageSetup().paperSize.name).toBe('A3');
    engine.setPageSetup({ orientation: 'portrait', margins: { left: 1, right: 2, top: 3, bottom: 4 } });
    engine.activateLayoutPageSetup('Nowhere');
    engine.setScale(2);
    expect(writes).toEqual([
      [1, { orientation: 'PORTRAIT', margins: { left: 1, right: 2, top: 3, bottom: 4 } }],
      [0, { plot_scale: 2, plot_to_fit: false }],
    ]);
  });
});
