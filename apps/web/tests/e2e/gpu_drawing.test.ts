// The GPU path in real headless Chromium (WebGL2 on its software rasteriser) against Canvas 2D:
// the same drawings opened in a page on each path must put ink in the same places. Also the
// retained frame under a pan, survey coordinates far from the origin, and a lost context that
// falls back to Canvas 2D and comes back when the browser restores it.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { dxfDrawing } from '../support/dxf_drawing';
import { FIXTURES } from '../support/fixtures';
import { blurInputs, displayList, openPage, renderSync, selectionIds, typeLines, worldToPage } from '../support/page_ui';

let h: PageHarness;
let gpu: Page;
let canvas2d: Page;
const pageErrors: string[] = [];

const VIEWPORT = { width: 900, height: 640 };

beforeAll(async () => {
  h = await openHarness();
  gpu = await h.browser.newPage({ viewport: VIEWPORT });
  canvas2d = await h.browser.newPage({ viewport: VIEWPORT });
  for (const p of [gpu, canvas2d]) p.on('pageerror', (e) => pageErrors.push(e.message));
  await openPage(gpu, h.url);
  await openPage(canvas2d, `${h.url}?renderBackend=canvas`);
});

afterAll(async () => {
  await h?.close();
});

const DASHED = [0, 'TABLE', 2, 'LTYPE', 70, 1,
  0, 'LTYPE', 2, 'DASHED', 70, 0, 3, 'Dashed', 72, 65, 73, 2, 40, 6, 49, 4, 74, 0, 49, -2, 74, 0, 0, 'ENDTAB'];

/**
 * The cursor's pick box and crosshair are not the drawing. A crosshair stays where the cursor last
 * crossed the canvas, so the cursor goes to a corner of the canvas, where the crosshair runs
 * along the edges that the pictures leave out.
 */
async function cursorAside(p: Page): Promise<void> {
  const at = await asideCorner(p);
  await p.mouse.move(at.x - 10, at.y - 10);
  await p.mouse.move(at.x, at.y);
}

/** The canvas's bottom right corner, 2 pixels in, where nothing else lies over the canvas. */
async function asideCorner(p: Page): Promise<{ x: number; y: number }> {
  const at = await p.evaluate(() => {
    const canvas = document.querySelector('#canvas')!;
    const box = canvas.getBoundingClientRect();
    const x = box.right - 2, y = box.bottom - 2;
    return { x, y, free: document.elementFromPoint(x, y) === canvas };
  });
  expect(at.free).toBe(true);
  return at;
}

let opened = 0;
async function open(p: Page, text: string): Promise<void> {
  const name = `gpu_${++opened}.dxf`;
  await p.locator('[data-testid=file-input]').setInputFiles({ name, mimeType: 'application/dxf', buffer: Buffer.from(text) });
  await expect.poll(() => p.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe(name);
  await typeLines(p, 'GRIDMODE', '0', 'ZOOM E');
  await cursorAside(p);
  await renderSync(p);
}

interface Picture {
  width: number;
  height: number;
  /** 1 where the pixel differs clearly from the background, per device pixel. */
  ink: number[];
  /** Summed r, g, b of the inked pixels. */
  rgb: [number, number, number];
}

async function picture(p: Page): Promise<Picture> {
  await renderSync(p);
  return p.evaluate(() => {
    const c = (window as any).__cad_test_hooks.snapshotCanvas() as HTMLCanvasElement;
    const data = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
    const dpr = window.devicePixelRatio || 1;
    const ink: number[] = new Array(c.width * c.height).fill(0);
    const rgb: [number, number, number] = [0, 0, 0];
    for (let i = 0, k = 0; i < data.length; i += 4, k++) {
      const x = k % c.width, y = Math.floor(k / c.width);
      // The axis icon in the lower left corner is the overlay's, on both paths, as is the
      // cursor's crosshair along the edges.
      if (x < 60 * dpr && y > c.height - 60 * dpr) continue;
      if (x < 8 * dpr || y < 8 * dpr || x >= c.width - 8 * dpr || y >= c.height - 8 * dpr) continue;
      const d = Math.abs(data[i]! - 0x12) + Math.abs(data[i + 1]! - 0x12) + Math.abs(data[i + 2]! - 0x1c);
      if (d > 90) {
        ink[k] = 1;
        rgb[0] += data[i]!; rgb[1] += data[i + 1]!; rgb[2] += data[i + 2]!;
      }
    }
    return { width: c.width, height: c.height, ink, rgb };
  });
}

/** Share of the inked pixels of `a` that have ink in `b` within `r` pixels. */
function covered(a: Picture, b: Picture, r = 2): number {
  let n = 0, hit = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      if (!a.ink[y * a.width + x]) continue;
      n++;
      search: for (let dy = -r; dy <= r; dy++) {
        for (let dx = -r; dx <= r; dx++) {
          const xx = x + dx, yy = y + dy;
          if (xx >= 0 && yy >= 0 && xx < b.width && yy < b.height && b.ink[yy * b.width + xx]) {
            hit++;
            break search;
          }
        }
      }
    }
  }
  return n === 0 ? 0 : hit / n;
}

function inkCount(p: Picture): number {
  return p.ink.reduce((s, v) => s + v, 0);
}

/** The drawing is on the GPU canvas itself, not left to Canvas 2D underneath. */
async function expectDrawnOnGpu(g: Picture): Promise<void> {
  const gpuInk = await gpu.evaluate(() => {
    const c = document.querySelector('[data-testid=webgl-entity-layer]') as HTMLCanvasElement;
    const copy = document.createElement('canvas');
    copy.width = c.width;
    copy.height = c.height;
    const ctx = copy.getContext('2d')!;
    ctx.drawImage(c, 0, 0);
    const data = ctx.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i]! > 40) n++;
    return n;
  });
  expect(gpuInk).toBeGreaterThan(0.5 * inkCount(g));
}

async function bothPaths(text: string): Promise<{ g: Picture; c: Picture }> {
  await open(gpu, text);
  await open(canvas2d, text);
  expect(await gpu.evaluate(() => (window as any).__cad_test_hooks.renderBackend())).toBe('webgl');
  const g = await picture(gpu);
  await expectDrawnOnGpu(g);
  return { g, c: await picture(canvas2d) };
}

function expectSamePicture(g: Picture, c: Picture, countRatio: [number, number] = [0.6, 1.6]): void {
  expect(inkCount(c)).toBeGreaterThan(50);
  expect(covered(g, c)).toBeGreaterThan(0.9);
  expect(covered(c, g)).toBeGreaterThan(0.9);
  const ratio = inkCount(g) / inkCount(c);
  expect(ratio).toBeGreaterThan(countRatio[0]);
  expect(ratio).toBeLessThan(countRatio[1]);
  // The same colours: the mean ink colour within a tolerance.
  const mean = (p: Picture) => p.rgb.map((v) => v / inkCount(p));
  const [mg, mc] = [mean(g), mean(c)];
  for (let i = 0; i < 3; i++) expect(Math.abs(mg[i]! - mc[i]!)).toBeLessThan(40);
}

const line = (x1: number, y1: number, x2: number, y2: number, color = 1, extra: (string | number)[] = []) =>
  [0, 'LINE', 8, '0', 62, color, ...extra, 10, x1, 20, y1, 30, 0, 11, x2, 21, y2, 31, 0];

describe('the GPU path draws what Canvas 2D draws', () => {
  it('a line', async () => {
    const { g, c } = await bothPaths(dxfDrawing([line(0, 0, 100, 40), line(0, 40, 100, 0, 3)]));
    expectSamePicture(g, c);
    expect(await gpu.evaluate(() => (window as any).__cad_test_hooks.webglStats().hybridCount)).toBe(0);
  });

  it('on one antialiased, preserved drawing buffer without depth or stencil samples', async () => {
    const attrs = await gpu.evaluate(() => {
      const a = document.querySelector<HTMLCanvasElement>('[data-testid=webgl-entity-layer]')!.getContext('webgl2')!.getContextAttributes()!;
      return { antialias: a.antialias, preserveDrawingBuffer: a.preserveDrawingBuffer, depth: a.depth, stencil: a.stencil };
    });
    expect(attrs).toEqual({ antialias: true, preserveDrawingBuffer: true, depth: false, stencil: false });
  });

  it('block references drawn as instances of their content, turned, scaled and nested', async () => {
    const member = (...pairs: (string | number)[]) => pairs;
    const blocks = [
      [0, 'BLOCK', 8, '0', 2, 'IN', 70, 0, 10, 0, 20, 0, 30, 0, 3, 'IN'],
      member(0, 'LINE', 8, '0', 62, 0, 10, 0, 20, 0, 30, 0, 11, 8, 21, 0, 31, 0),
      member(0, 'CIRCLE', 8, '0', 10, 4, 20, 4, 30, 0, 40, 3),
      [0, 'ENDBLK', 8, '0'],
      [0, 'BLOCK', 8, '0', 2, 'OUT', 70, 0, 10, 0, 20, 0, 30, 0, 3, 'OUT'],
      member(0, 'ARC', 8, '0', 62, 2, 10, 0, 20, 0, 30, 0, 40, 12, 50, 10, 51, 160),
      member(0, 'INSERT', 8, '0', 62, 0, 2, 'IN', 10, 10, 20, 0, 30, 0, 41, 0.5, 42, 0.5, 50, 30),
      [0, 'ENDBLK', 8, '0'],
    ];
    const refs = [];
    for (let i = 0; i < 12; i++) {
      refs.push([0, 'INSERT', 8, '0', 62, 1 + (i % 5), 2, i % 3 ? 'OUT' : 'IN', 10, (i % 4) * 40, 20, Math.floor(i / 4) * 40, 30, 0,
        41, 1 + (i % 2), 42, 1 + (i % 2), 50, i * 25]);
    }
    refs.push([0, 'INSERT', 8, '0', 2, 'IN', 10, 0, 20, -40, 30, 0, 70, 3, 71, 2, 44, 30, 45, 20]);
    const { g, c } = await bothPaths(dxfDrawing(refs, [], blocks));
    expectSamePicture(g, c);
    expect(await gpu.evaluate(() => (window as any).__cad_test_hooks.webglStats().instances)).toBeGreaterThan(12);
  });

  it('a dashed line, its dashes in drawing units and in phase', async () => {
    const { g, c } = await bothPaths(dxfDrawing([line(0, 0, 200, 0, 2, [6, 'DASHED']), line(0, 20, 200, 20, 2, [6, 'DASHED'])], [DASHED]));
    expectSamePicture(g, c);
    // Gaps show: a solid line would ink the whole row.
    const row = (p: Picture) => {
      const ys = p.ink.map((v, k) => (v ? Math.floor(k / p.width) : -1)).filter((y) => y >= 0);
      const y = ys.sort((a, b) => a - b)[Math.floor(ys.length / 2)]!;
      return p.ink.slice(y * p.width, (y + 1) * p.width);
    };
    const [rg, rc] = [row(g), row(c)];
    const lit = (r: number[]) => r.reduce((s, v) => s + v, 0);
    expect(lit(rg) / lit(rc)).toBeGreaterThan(0.7);
    expect(lit(rg) / lit(rc)).toBeLessThan(1.3);
    // Dash starts line up: the first inked pixel of each dash on both paths within 3 pixels.
    const starts = (r: number[]) => r.flatMap((v, x) => (v && !r[x - 1] ? [x] : []));
    const sc = starts(rc);
    expect(sc.length).toBeGreaterThan(10);
    const sg = starts(rg);
    const matched = sc.filter((x) => sg.some((y) => Math.abs(x - y) <= 3)).length;
    expect(matched / sc.length).toBeGreaterThan(0.8);
  });

  it('a wide polyline with its joins', async () => {
    const poly = [0, 'LWPOLYLINE', 8, '0', 62, 4, 370, 200, 90, 5, 70, 0,
      10, 0, 20, 0, 10, 30, 20, 40, 10, 60, 20, 0, 10, 90, 20, 40, 10, 120, 20, 10];
    const { g, c } = await bothPaths(dxfDrawing([poly]));
    expectSamePicture(g, c);
    // 2 mm at 3.78 pixels a millimetre: joins fill the outer corners, so the ink matches closely.
    expect(await gpu.evaluate(() => (window as any).__cad_test_hooks.webglStats().vertices)).toBeGreaterThan(100);
  });

  it('a solid hatch', async () => {
    const hatch = [0, 'HATCH', 8, '0', 62, 5, 10, 0, 20, 0, 30, 0, 210, 0, 220, 0, 230, 1, 2, 'SOLID', 70, 1, 71, 0, 91, 1,
      92, 2, 72, 0, 73, 1, 93, 5, 10, 0, 20, 0, 10, 50, 20, 0, 10, 50, 20, 30, 10, 25, 20, 15, 10, 0, 20, 30, 97, 0, 75, 0, 76, 1, 98, 0];
    const { g, c } = await bothPaths(dxfDrawing([hatch]));
    expectSamePicture(g, c, [0.9, 1.1]);
    expect(await gpu.evaluate(() => (window as any).__cad_test_hooks.webglStats().fillTriangles)).toBeGreaterThan(1);
  });

  it('a wipeout covers the lines before it and not those after it', async () => {
    const wipeout = [0, 'WIPEOUT', 8, '0', 10, 20, 20, 0, 11, 20, 21, 0, 12, 0, 22, 20, 23, 1, 71, 1,
      14, -0.5, 24, -0.5, 14, 0.5, 24, 0.5];
    const drawing = dxfDrawing([line(0, 5, 60, 5), line(0, 10, 60, 10), line(0, 15, 60, 15), wipeout, line(30, -10, 30, 30, 3)]);
    const { g, c } = await bothPaths(drawing);
    expectSamePicture(g, c);
    // Panning re-presents the kept frame in epoch order: still covered, the later line still on top.
    const wheelAt = { x: VIEWPORT.width / 2, y: VIEWPORT.height / 2 };
    for (const p of [gpu, canvas2d]) {
      await p.mouse.move(wheelAt.x, wheelAt.y);
      await p.mouse.down({ button: 'middle' });
      await p.mouse.move(wheelAt.x + 37, wheelAt.y + 21, { steps: 4 });
      await p.mouse.up({ button: 'middle' });
      await cursorAside(p);
    }
    const [g2, c2] = [await picture(gpu), await picture(canvas2d)];
    expectSamePicture(g2, c2);
  });

  it('a text string', async () => {
    const text = [0, 'TEXT', 8, '0', 62, 7, 10, 0, 20, 0, 30, 0, 40, 10, 1, 'Vexlora 2D 123'];
    const { g, c } = await bothPaths(dxfDrawing([text, line(0, -5, 100, -5, 8)]));
    expectSamePicture(g, c, [0.7, 1.4]);
    expect(await gpu.evaluate(() => (window as any).__cad_test_hooks.webglStats().textGlyphs)).toBeGreaterThan(10);
  });

  it('survey coordinates far from the origin stay in place when zoomed in', async () => {
    const x = 6_512_345.6, y = 2_345_678.9;
    const lines = [0, 0.013, 0.031, 0.057].map((d, i) => line(x + d, y, x + d + 0.2, y + 0.1 + d, i + 1));
    const { g, c } = await bothPaths(dxfDrawing(lines));
    const scale = await gpu.evaluate(() => (window as any).__cad_test_hooks.bridge.view().scale);
    expect(scale).toBeGreaterThan(1000);
    expectSamePicture(g, c);
  });
});

const DASHDOT = [0, 'TABLE', 2, 'LTYPE', 70, 1,
  0, 'LTYPE', 2, 'DASHDOT', 70, 0, 3, 'Dash dot', 72, 65, 73, 4, 40, 10,
  49, 6, 74, 0, 49, -2, 74, 0, 49, 0, 74, 0, 49, -2, 74, 0, 0, 'ENDTAB'];

/** Typed on both pages after a small drawing is opened, so both hold the same entities. */
async function typedOnBoth(base: string, steps: (p: Page) => Promise<void>): Promise<{ g: Picture; c: Picture }> {
  for (const p of [gpu, canvas2d]) {
    await open(p, base);
    await steps(p);
    // Whatever the steps left running ends before the picture is taken.
    await p.keyboard.press('Escape');
    await p.keyboard.press('Escape');
    await typeLines(p, 'ZOOM E');
    await cursorAside(p);
  }
  const g = await picture(gpu);
  await expectDrawnOnGpu(g);
  return { g, c: await picture(canvas2d) };
}

/** A right click where the cursor rests aside, so that its crosshair stays out of the pictures. */
async function rightClick(p: Page): Promise<void> {
  const at = await asideCorner(p);
  await p.mouse.click(at.x, at.y, { button: 'right' });
}

const ANNOTATIONS: { name: string; kind: string; make: () => Promise<{ g: Picture; c: Picture }>; ratio?: [number, number] }[] = [
  {
    name: 'a linear dimension (lines, arrowheads, label)',
    kind: 'Dimension',
    make: () => typedOnBoth(dxfDrawing([line(0, -20, 60, -20, 8)]), (p) => typeLines(p, 'DIMLINEAR', '0,0', '50,0', '25,12')),
    ratio: [0.6, 1.6],
  },
  {
    name: 'a multileader with its text',
    kind: 'MLeader',
    make: () => typedOnBoth(dxfDrawing([line(0, -20, 60, -20, 8)]), async (p) => {
      await typeLines(p, 'MLEADER', '0,0', '20,10');
      await rightClick(p);
      await typeLines(p, 'Note12');
    }),
    ratio: [0.6, 1.6],
  },
  {
    name: 'a table grid with a cell text',
    kind: 'TABLE',
    make: () => typedOnBoth(dxfDrawing([line(0, 20, 60, 20, 8)]), async (p) => {
      await typeLines(p, 'TABLE', '0,0', 'R3', 'C3', '');
      await typeLines(p, 'TABLEDIT', '3,-3', 'Cell A1');
    }),
    ratio: [0.6, 1.6],
  },
  {
    name: 'rich MTEXT: colours, heights, rules and a stacked fraction',
    kind: 'Text',
    make: () => bothPaths(dxfDrawing([[0, 'MTEXT', 8, '0', 62, 7, 10, 0, 20, 0, 30, 0, 40, 5, 41, 200, 71, 1,
      1, '{\\C1;Red} \\H1.5x;Big\\H0.667x; \\Lunder\\l \\Oover\\o \\S1/2; plain'], line(0, -12, 150, -12, 8)])),
    ratio: [0.6, 1.6],
  },
  {
    name: 'a polyline with tapering segment widths and a segment of none',
    kind: 'Polyline',
    make: () => bothPaths(dxfDrawing([[0, 'LWPOLYLINE', 8, '0', 62, 3, 90, 4, 70, 0,
      10, 0, 20, 0, 40, 0, 41, 8, 10, 40, 20, 0, 40, 8, 41, 2, 42, 0.5, 10, 70, 20, 20, 40, 0, 41, 0, 10, 100, 20, 20]])),
    ratio: [0.8, 1.25],
  },
  {
    name: 'a linetype of dash, gap, dot, gap',
    kind: 'Line',
    make: () => bothPaths(dxfDrawing([line(0, 0, 200, 0, 2, [6, 'DASHDOT']), line(0, 25, 200, 25, 4, [6, 'DASHDOT'])], [DASHDOT])),
    ratio: [0.6, 1.6],
  },
];

describe('annotations and patterned strokes drawn on the GPU', () => {
  it.each(ANNOTATIONS)('$name', async ({ kind, make, ratio }) => {
    const { g, c } = await make();
    expect((await displayList(gpu)).map((e) => e.type)).toContain(kind);
    expect(await gpu.evaluate(() => (window as any).__cad_test_hooks.webglStats().hybridCount)).toBe(0);
    expectSamePicture(g, c, ratio);
  });
});

/**
 * Of the inked pixels between two canvas CSS abscissas, the share in the selection colour (cyan
 * over the background, at any coverage), read from the page's picture or from the screen as the
 * compositor shows it.
 */
async function selectionColourShare(p: Page, fromCss = 0, toCss = Infinity, screen = false): Promise<number> {
  await renderSync(p);
  const box = (await p.locator('#canvas').boundingBox())!;
  const png = screen ? (await p.screenshot({ clip: box })).toString('base64') : null;
  return p.evaluate(async ([from, to, data]) => {
    let c = (window as any).__cad_test_hooks.snapshotCanvas() as HTMLCanvasElement;
    let dpr = window.devicePixelRatio || 1;
    if (data) {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      c.getContext('2d')!.drawImage(img, 0, 0);
      dpr = 1;
    }
    const px = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
    let ink = 0, cyan = 0;
    for (let i = 0, k = 0; i < px.length; i += 4, k++) {
      const x = (k % c.width) / dpr, y = Math.floor(k / c.width) / dpr;
      if (x < Math.max(8, from) || x > Math.min(c.width / dpr - 8, to) || y < 8 || y > c.height / dpr - 60) continue;
      const [r, g, b] = [px[i]!, px[i + 1]!, px[i + 2]!];
      if (Math.abs(r - 0x12) + Math.abs(g - 0x12) + Math.abs(b - 0x1c) <= 90) continue;
      ink++;
      if (r < 100 && g - r > 30 && b - r > 30) cyan++;
    }
    return ink ? cyan / ink : 0;
  }, [fromCss, toCss, png] as const);
}

const selectionCount = (p: Page) => p.evaluate(() => (window as any).__cad_test_hooks.selectionCount() as number);

describe('a selection of a whole drawing on the GPU path', () => {
  // More lines than a selection drawn wider takes, in five colours none of them cyan, 5 units apart
  // in 50 columns.
  const COUNT = 1100;
  const grid = () => dxfDrawing(Array.from({ length: COUNT }, (_v, i) => {
    const x = (i % 50) * 5, y = Math.floor(i / 50) * 5;
    return line(x, y, x + 3, y + 2, [1, 2, 3, 5, 6][i % 5]);
  }));
  const selectAll = async (p: Page) => {
    await blurInputs(p);
    await p.keyboard.press('Control+a');
    await expect.poll(() => selectionCount(p)).toBe(COUNT);
    await cursorAside(p);
  };

  it('Ctrl+A shows every line in the selection colour as Canvas 2D does, on screen too, and Escape as before', async () => {
    const { g: before } = await bothPaths(grid());
    expect(await selectionColourShare(gpu, 0, Infinity, true)).toBeLessThan(0.02);
    await selectAll(gpu);
    await selectAll(canvas2d);
    expectSamePicture(await picture(gpu), await picture(canvas2d));
    expect(await selectionColourShare(gpu)).toBeGreaterThan(0.95);
    expect(await selectionColourShare(gpu, 0, Infinity, true)).toBeGreaterThan(0.95);
    await gpu.keyboard.press('Escape');
    await expect.poll(() => selectionCount(gpu)).toBe(0);
    const after = await picture(gpu);
    expect(covered(after, before)).toBeGreaterThan(0.98);
    expect(covered(before, after)).toBeGreaterThan(0.98);
    expect(await selectionColourShare(gpu, 0, Infinity, true)).toBeLessThan(0.02);
    expect(pageErrors).toEqual([]);
  });

  it.each([
    ['all but the last two columns', 239, 1056],
    ['everything', 260, COUNT],
  ])('a window over %s selects exactly the lines it holds', async (_what, right, count) => {
    await open(gpu, grid());
    const held = (await gpu.evaluate(() => (window as any).__cad_test_hooks.getDisplayList()
      .map((e: any) => ({ id: String(e.id), x: Math.max(e.x1, e.x2) })))) as { id: string; x: number }[];
    const expected = held.filter((e) => e.x <= right).map((e) => e.id).sort();
    expect(expected).toHaveLength(count);
    const from = await worldToPage(gpu, -2, 110), to = await worldToPage(gpu, right, -2);
    await gpu.mouse.move(from.x, from.y);
    await gpu.mouse.down();
    await gpu.mouse.move(to.x, to.y, { steps: 4 });
    await gpu.mouse.up();
    await expect.poll(() => selectionCount(gpu)).toBe(count);
    expect((await selectionIds(gpu)).sort()).toEqual(expected);
    await cursorAside(gpu);
    // The held lines, and only they, in the selection colour.
    const edge = (await worldToPage(gpu, right, 0)).cx;
    expect(await selectionColourShare(gpu, 0, edge - 3)).toBeGreaterThan(0.95);
    if (count < COUNT) expect(await selectionColourShare(gpu, edge + 3, Infinity)).toBeLessThan(0.05);
    await gpu.keyboard.press('Escape');
    await expect.poll(() => selectionCount(gpu)).toBe(0);
  });
});

describe('panning and zooming the GPU frame', () => {
  /** Pixels of the shown picture in the colour of index 3 (green), and frames built so far. */
  const state = () => gpu.evaluate(() => {
    const hooks = (window as any).__cad_test_hooks;
    hooks.renderSync();
    const c = hooks.snapshotCanvas() as HTMLCanvasElement;
    const data = c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data;
    let green = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i + 1]! > data[i]! + 60 && data[i + 1]! > data[i + 2]! + 60) green++;
    return { green, builds: (window as any).__gpuBuilds as number };
  });

  it('moves the kept frame without building it, and builds what lay beyond it once the view rests', async () => {
    await open(gpu, dxfDrawing([line(0, 0, 10, 0, 1), line(1000, 0, 1010, 0, 3)]));
    const dpr = await gpu.evaluate(() => window.devicePixelRatio || 1);
    const scale = 40 * dpr;
    // Zoomed in on the red line, a drawing change builds the frame there: the green line,
    // 40,000 pixels away, is left out of it.
    await gpu.evaluate(([s]) => (window as any).__cad_test_hooks.bridge.setView(s, 100 * s / 40, 300 * s / 40), [scale]);
    await typeLines(gpu, 'LINE', '2,2', '8,2', '');
    await cursorAside(gpu);
    await gpu.evaluate(() => {
      const backend = (window as any).__cad_renderer.webglBackend;
      const build = backend.renderFrame.bind(backend);
      (window as any).__gpuBuilds = 0;
      backend.renderFrame = (...args: unknown[]) => {
        (window as any).__gpuBuilds++;
        return build(...args);
      };
    });
    expect((await state()).green).toBe(0);
    // A pan by the page's own input, within the region the frame holds: never built again.
    const at = { x: VIEWPORT.width / 2, y: VIEWPORT.height / 2 };
    await gpu.mouse.move(at.x, at.y);
    await gpu.mouse.down({ button: 'middle' });
    await gpu.mouse.move(at.x - 60, at.y + 25, { steps: 6 });
    await gpu.mouse.up({ button: 'middle' });
    await cursorAside(gpu);
    await gpu.waitForTimeout(400);
    expect((await state()).builds).toBe(0);
    // Onto the green line: shown from the kept frame at once (without it), then built at rest.
    await gpu.evaluate(([s]) => (window as any).__cad_test_hooks.bridge.setView(s, 450 * s / 40 - 1005 * s, 300 * s / 40), [scale]);
    expect(await state()).toEqual({ green: 0, builds: 0 });
    await expect.poll(async () => (await state()).green, { timeout: 3000 }).toBeGreaterThan(20);
    expect((await state()).builds).toBe(1);
    expect(pageErrors).toEqual([]);
  });

  it('moves what Canvas 2D draws under the GPU frame with it, and draws it afresh once the view rests', async () => {
    const tolerance = [0, 'TOLERANCE', 8, '0', 62, 2, 3, 'Standard', 10, 0, 20, 0, 30, 0, 1, '%%v0.5%%vA', 11, 1, 21, 0, 31, 0];
    const { g, c } = await bothPaths(dxfDrawing([tolerance, line(0, -10, 80, -10, 3)]));
    expect(await gpu.evaluate(() => (window as any).__cad_test_hooks.webglStats().hybridCount)).toBe(1);
    expectSamePicture(g, c);
    const at = { x: VIEWPORT.width / 2, y: VIEWPORT.height / 2 };
    for (const p of [gpu, canvas2d]) {
      await p.mouse.move(at.x, at.y);
      await p.mouse.down({ button: 'middle' });
      await p.mouse.move(at.x + 90, at.y - 40, { steps: 8 });
      await p.mouse.up({ button: 'middle' });
      await cursorAside(p);
    }
    await gpu.waitForTimeout(400);
    const [g2, c2] = [await picture(gpu), await picture(canvas2d)];
    expectSamePicture(g2, c2);
    expect(covered(g2, g)).toBeLessThan(0.5);
  });
});

describe('the grid under the GPU frame', () => {
  it('moves with a pan without any Canvas 2D drawing, showing the pixels a fresh drawing shows', async () => {
    await open(gpu, dxfDrawing([line(0, 0, 100, 40)]));
    await typeLines(gpu, 'GRIDMODE', '1');
    await cursorAside(gpu);
    await renderSync(gpu);
    // Every Canvas 2D drawing call on a canvas other than the overlay's is counted.
    await gpu.evaluate(() => {
      const w = window as any;
      w.__underlayDraws = 0;
      const proto = CanvasRenderingContext2D.prototype as any;
      for (const name of ['stroke', 'fill', 'fillRect', 'strokeRect', 'drawImage', 'fillText', 'clearRect']) {
        const original = proto[name];
        proto[name] = function (this: CanvasRenderingContext2D, ...args: unknown[]) {
          if (this.canvas.dataset.testid !== 'canvas-overlay' && this.canvas.isConnected) w.__underlayDraws++;
          return original.apply(this, args);
        };
      }
    });
    const at = { x: VIEWPORT.width / 2, y: VIEWPORT.height / 2 };
    await gpu.mouse.move(at.x, at.y);
    await gpu.mouse.down({ button: 'middle' });
    await gpu.mouse.move(at.x - 40, at.y + 30, { steps: 5 });
    await gpu.mouse.up({ button: 'middle' });
    await cursorAside(gpu);
    await renderSync(gpu);
    expect(await gpu.evaluate(() => (window as any).__underlayDraws)).toBe(0);
    const pixels = () => gpu.evaluate(() => {
      const c = (window as any).__cad_test_hooks.snapshotCanvas() as HTMLCanvasElement;
      return Array.from(c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data);
    });
    const moved = await pixels();
    await gpu.evaluate(() => {
      (window as any).__cad_renderer.gridLayer.forget();
      (window as any).__cad_test_hooks.renderSync();
    });
    expect(await gpu.evaluate(() => (window as any).__underlayDraws)).toBeGreaterThan(0);
    const fresh = await pixels();
    expect(moved.length).toBe(fresh.length);
    let differ = 0;
    for (let i = 0; i < moved.length; i++) if (Math.abs(moved[i]! - fresh[i]!) > 2) differ++;
    expect(differ).toBe(0);
    expect(pageErrors).toEqual([]);
  });
});

describe('a lost WebGL context', () => {
  it('falls back to Canvas 2D and comes back when the context is restored', async () => {
    await open(gpu, dxfDrawing([line(0, 0, 100, 40), line(0, 40, 100, 0, 3)]));
    const before = await picture(gpu);
    await gpu.evaluate(() => {
      const c = document.querySelector('[data-testid=webgl-entity-layer]') as HTMLCanvasElement;
      const ext = c.getContext('webgl2')!.getExtension('WEBGL_lose_context')!;
      (window as any).__lostExt = ext;
      ext.loseContext();
    });
    await renderSync(gpu);
    expect(await gpu.evaluate(() => (window as any).__cad_test_hooks.renderBackend())).toBe('canvas');
    expect(await gpu.locator('[data-testid=command-output]').textContent()).toContain('已自动回退 Canvas2D');
    const fallback = await picture(gpu);
    expect(covered(before, fallback)).toBeGreaterThan(0.9);
    expect(covered(fallback, before)).toBeGreaterThan(0.9);
    await gpu.evaluate(() => (window as any).__lostExt.restoreContext());
    await expect.poll(() => gpu.evaluate(() => (window as any).__cad_test_hooks.renderBackend()), { timeout: 10_000 }).toBe('webgl');
    const restored = await picture(gpu);
    expect(covered(before, restored)).toBeGreaterThan(0.9);
    expect(pageErrors).toEqual([]);
  });
});

describe('drawings opened one after another in one page', () => {
  // The second drawing's frame is built by layers that built the first one: nothing of the
  // first frame may be reused, and the kernel must stay sound for the calls after it.
  it('a second drawing tab draws and zooms, and the kernel still answers', async () => {
    const p = await h.browser.newPage({ viewport: { width: 1200, height: 800 }, deviceScaleFactor: 1 });
    const errors: string[] = [];
    p.on('pageerror', (e) => errors.push(e.message));
    try {
      await openPage(p, h.url);
      expect(await p.evaluate(() => (window as any).__cad_test_hooks.renderBackend())).toBe('webgl');
      const tabs = () => p.evaluate(() => (window as any).__cad_test_hooks.mdiState().count as number);
      const tabsBefore = await tabs();
      const views: { scale: number }[] = [];
      for (const file of ['dxflib_r12.dxf', 'dxflib_r2000.dxf']) {
        await p.locator('[data-testid=file-input]').setInputFiles(join(FIXTURES, 'dxf', file));
        await expect.poll(() => p.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe(file);
        await typeLines(p, 'ZOOM E');
        await cursorAside(p);
        await renderSync(p);
        views.push(await p.evaluate(() => (window as any).__cad_test_hooks.bridge.view()));
      }
      expect(await tabs()).toBe(tabsBefore + 2);
      // Each drawing's extents give its own view.
      expect(views[1]!.scale).not.toBeCloseTo(views[0]!.scale, 3);
      expect(await p.evaluate(() => (window as any).__cad_test_hooks.renderBackend())).toBe('webgl');
      expect((await picture(p)).ink.some((v) => v === 1)).toBe(true);
      expect(errors).toEqual([]);
    } finally {
      await p.close();
    }
  });
});

describe('an edit drawn into the kept GPU frame', () => {
  /** The GPU canvas's own pixels, and the frames built so far. */
  const gpuPixels = () => gpu.evaluate(() => {
    (window as any).__cad_test_hooks.renderSync();
    const c = document.querySelector('[data-testid=webgl-entity-layer]') as HTMLCanvasElement;
    const copy = document.createElement('canvas');
    copy.width = c.width;
    copy.height = c.height;
    const ctx = copy.getContext('2d')!;
    ctx.drawImage(c, 0, 0);
    return { data: Array.from(ctx.getImageData(0, 0, c.width, c.height).data), width: c.width, builds: (window as any).__gpuBuilds as number };
  });
  /** Rows (device pixels) holding pure red ink. */
  const redRows = (p: { data: number[]; width: number }) => {
    const rows = new Set<number>();
    for (let i = 0; i < p.data.length; i += 4) {
      if (p.data[i]! > 200 && p.data[i + 1]! < 60 && p.data[i + 2]! < 60) rows.add(Math.floor(i / 4 / p.width));
    }
    return [...rows];
  };

  it('a moved line shows at its new place, over and under what it was, and no other pixel changes', async () => {
    // Red, under the blue line crossing it and over the green one it lies on in part.
    await open(gpu, dxfDrawing([line(0, 0, 100, 0, 3), line(0, 0, 100, 0, 1), line(0, 40, 100, 40, 3), line(50, -10, 50, 60, 5),
      line(0, 100, 100, 100, 2)]));
    await gpu.evaluate(() => {
      const backend = (window as any).__cad_renderer.webglBackend;
      const build = backend.renderFrame.bind(backend);
      (window as any).__gpuBuilds = 0;
      backend.renderFrame = (...args: unknown[]) => {
        (window as any).__gpuBuilds++;
        return build(...args);
      };
    });
    const before = await gpuPixels();
    // The second line of the drawing.
    const red = (await displayList(gpu)).filter((e: any) => e.type === 'Line').slice(1, 2);
    // Onto the green line at y 40, as the property panel moves it.
    await gpu.evaluate((id) => {
      const bridge = (window as any).__cad_test_hooks.bridge;
      for (const [k, v] of [['y1', '40'], ['y2', '40']]) if (bridge.setEntityProperty(id, k, v).status !== 'ok') throw new Error(k);
    }, red[0].id);
    const patched = await gpuPixels();
    expect(patched.builds).toBe(0);
    const [oldRows, newRows] = [redRows(before), redRows(patched)];
    expect(oldRows.length).toBeGreaterThan(0);
    expect(newRows.length).toBeGreaterThan(0);
    expect(Math.min(...newRows)).toBeLessThan(Math.min(...oldRows) - 20);
    // Undo puts the line back, pixel for pixel, and redo moves it again, both without a build
    // (each end was moved by an edit of its own).
    for (const [which, expected] of [['undo', before], ['redo', patched]] as const) {
      await gpu.evaluate((w) => {
        const bridge = (window as any).__cad_test_hooks.bridge;
        for (let i = 0; i < 2; i++) if (bridge[w]().status !== 'ok') throw new Error(w);
      }, which);
      const shown = await gpuPixels();
      expect(shown.builds, which).toBe(0);
      let changed = 0;
      for (let i = 0; i < shown.data.length; i++) if (shown.data[i] !== expected.data[i]) changed++;
      expect(changed, which).toBe(0);
    }
    // The very pixels a build of the edited drawing shows.
    await gpu.evaluate(() => {
      const renderer = (window as any).__cad_renderer;
      renderer.webglBuiltListVer = null;
      renderer.webglBuiltDataVer = -1;
    });
    const rebuilt = await gpuPixels();
    expect(rebuilt.builds).toBeGreaterThan(0);
    let differing = 0;
    for (let i = 0; i < rebuilt.data.length; i++) if (rebuilt.data[i] !== patched.data[i]) differing++;
    expect(differing).toBe(0);
    expect(pageErrors).toEqual([]);
  });

  it('a moved text is drawn again by the text layer alone, as a build draws it, and undo puts it back', async () => {
    await open(gpu, dxfDrawing([line(0, 0, 100, 0, 3), line(0, 40, 100, 40, 1),
      [0, 'TEXT', 8, '0', 62, 5, 10, 10, 20, 10, 30, 0, 40, 10, 1, 'Moved 12'], line(50, -10, 50, 60, 2)]));
    await gpu.evaluate(() => {
      const backend = (window as any).__cad_renderer.webglBackend;
      const build = backend.renderFrame.bind(backend);
      (window as any).__gpuBuilds = 0;
      backend.renderFrame = (...args: unknown[]) => {
        (window as any).__gpuBuilds++;
        return build(...args);
      };
    });
    const before = await gpuPixels();
    const id = (await displayList(gpu)).find((e: any) => e.type === 'Text')!.id;
    const differ = (a: { data: number[] }, b: { data: number[] }) => a.data.reduce((n, v, i) => n + (v !== b.data[i] ? 1 : 0), 0);
    await gpu.evaluate((t) => {
      if ((window as any).__cad_test_hooks.bridge.modifyMove([t], 0, 0, 0, 40).status !== 'ok') throw new Error('move');
    }, id);
    const patched = await gpuPixels();
    expect(patched.builds).toBe(0);
    expect(differ(patched, before)).toBeGreaterThan(0);
    await gpu.evaluate(() => {
      const renderer = (window as any).__cad_renderer;
      renderer.webglBuiltListVer = null;
      renderer.webglBuiltDataVer = -1;
    });
    const rebuilt = await gpuPixels();
    expect(rebuilt.builds).toBeGreaterThan(0);
    expect(differ(rebuilt, patched)).toBe(0);
    await gpu.evaluate(() => {
      if ((window as any).__cad_test_hooks.bridge.undo().status !== 'ok') throw new Error('undo');
    });
    const undone = await gpuPixels();
    expect(undone.builds).toBe(rebuilt.builds);
    expect(differ(undone, before)).toBe(0);
    expect(pageErrors).toEqual([]);
  });
});
