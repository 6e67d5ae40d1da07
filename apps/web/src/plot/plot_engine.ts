// The page's plotting: the display items of the plotted space are painted by the screen's own
// painter into a recording context that writes SVG (svg_context.ts), placed on the paper as the
// layout's page setup says. The result is the preview (DOM nodes; drawing text only ever becomes
// text nodes), the SVG file, or a PDF made by jsPDF with svg2pdf.js. The page setup it reads and
// changes is the kernel's record of a layout; nothing of it is copied here.
import type { CadBridge } from '../bridge/kernel_bridge';
import type { DisplayEntity } from '../bridge/display_list';
import type { KernelPageSetup } from '../bridge/page_layouts';
import { t } from '../i18n/i18n';
import { BACKGROUND, globalLtScale, layerLineweightMap, lwDefaultMm } from '../render/colors';
import { drawEntities, type PaintFrame } from '../render/paint';
import { canvasMeasurer, SvgContext, type TextMeasurer } from './svg_context';

const SVG_NS = 'http://www.w3.org/2000/svg';

/**
 * The painter's pixels per millimetre: a lineweight of w mm is painted 3.78·w pixels wide, so
 * with this many pixels to the paper's millimetre every stroke plots at its lineweight.
 */
export const PLOT_PX_PER_MM = 3.78;

const ELEMENTS = new Set(['svg', 'defs', 'clipPath', 'rect', 'g', 'line', 'path', 'circle', 'text']);
const NUMBER = /^-?\d+(\.\d+)?(mm)?$/;
const NUMBERS = /^[-\d.,\s]+$/;
const ATTRIBUTES: Record<string, RegExp> = {
  width: NUMBER, height: NUMBER, viewBox: NUMBERS,
  x: NUMBER, y: NUMBER, x1: NUMBER, y1: NUMBER, x2: NUMBER, y2: NUMBER, cx: NUMBER, cy: NUMBER, r: NUMBER,
  d: /^[-\d.\sMLAZ]+$/,
  stroke: /^(none|rgb\(\d{1,3},\d{1,3},\d{1,3}\))$/,
  fill: /^(none|rgb\(\d{1,3},\d{1,3},\d{1,3}\))$/,
  'stroke-width': NUMBER, 'stroke-dasharray': NUMBERS, 'stroke-linecap': /^(round|butt|square)$/,
  'fill-rule': /^(evenodd|nonzero)$/, 'font-size': NUMBER, 'text-anchor': /^(start|middle|end)$/,
  transform: /^rotate\([-\d.\s]+\)$/, id: /^vp\d+$/, 'clip-path': /^url\(#vp\d+\)$/,
};

/**
 * A clean copy of an SVG document: only a plot's own elements and attributes with values of the
 * expected form; the content of texts becomes text nodes. Anything else is dropped. For plots
 * read from elsewhere (the kernel's own writer); the page's plot is built as nodes.
 */
export function sanitizeSvg(text: string, doc: Document = document): SVGSVGElement | null {
  const parsed = new DOMParser().parseFromString(text, 'image/svg+xml');
  const root = parsed.documentElement;
  if (!root || root.localName !== 'svg' || parsed.getElementsByTagName('parsererror').length > 0) return null;
  const copy = (from: Element): Element | null => {
    if (from.namespaceURI !== SVG_NS || !ELEMENTS.has(from.localName)) return null;
    const to = doc.createElementNS(SVG_NS, from.localName);
    for (const attr of Array.from(from.attributes)) {
      const rule = ATTRIBUTES[attr.name];
      if (rule && rule.test(attr.value)) to.setAttribute(attr.name, attr.value);
    }
    if (from.localName === 'text') {
      to.textContent = from.textContent ?? '';
      return to;
    }
    for (const child of Array.from(from.children)) {
      const c = copy(child);
      if (c) to.appendChild(c);
    }
    return to;
  };
  return copy(root) as SVGSVGElement | null;
}

/**
 * Where the plotted area lands: a drawing point (X, Y) is at (x0 + s·(X − minX), y0 + s·(Y − minY))
 * millimetres from the paper's lower-left corner.
 */
export interface PlotPlacement {
  scale: number;
  x0: number;
  y0: number;
  minX: number;
  minY: number;
}

export interface PlotBox {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

export interface PlotPreview {
  svg: SVGSVGElement;
  widthMm: number;
  heightMm: number;
  /** Display items plotted. */
  count: number;
  placement: PlotPlacement;
}

/** `notice`: what the user should know about a result that was made, e.g. a missing font. */
export type PlotResult<T> = { ok: true; value: T; notice?: string } | { ok: false; message: string };

/**
 * The TrueType face that carries CJK glyphs into the PDF. jsPDF embeds TrueType outlines only
 * (the system's CJK faces are CFF collections), subsetting it to the glyphs used; the page
 * build ships it beside the page and it is fetched only for a plot whose text needs it.
 */
export const PDF_CJK_FONT_URL = 'fonts/DroidSansFallbackFull.ttf';
const PDF_CJK_FAMILY = 'DroidSansFallback';
/** The drawing face (Liberation Sans), shipped beside the page; embedded, subset, for texts set in it. */
export const PDF_DRAWING_FONT_URL = 'fonts/LiberationSans-Regular.ttf';
export const PDF_CJK_FONT_MISSING = 'PDF 中文字体 (DroidSansFallbackFull.ttf) 不可用，非拉丁文字可能无法正确显示';

/** Whether a text has a character the PDF's built-in fonts cannot encode (beyond Latin-1). */
export function needsCjkFont(text: string): boolean {
  for (const ch of text) if (ch.codePointAt(0)! > 0xff) return true;
  return false;
}

/**
 * Splits a text into runs: characters beyond Latin-1 in the CJK face, the others in the built-in
 * one (the CJK face has no Latin letters). Each run becomes a span of the same text element.
 */
function splitRuns(text: SVGTextElement): void {
  const content = text.textContent ?? '';
  const runs: { wide: boolean; s: string }[] = [];
  for (const ch of content) {
    const wide = ch.codePointAt(0)! > 0xff;
    const last = runs[runs.length - 1];
    if (last && last.wide === wide) last.s += ch;
    else runs.push({ wide, s: ch });
  }
  text.textContent = '';
  for (const run of runs) {
    const span = text.ownerDocument.createElementNS(SVG_NS, 'tspan');
    if (run.wide) span.setAttribute('font-family', PDF_CJK_FAMILY);
    span.textContent = run.s;
    text.appendChild(span);
  }
}

async function fetchFontBase64(url: string): Promise<string | null> {
  try {
    const response = await fetch(new URL(url, document.baseURI));
    if (!response.ok) return null;
    const bytes = new Uint8Array(await response.arrayBuffer());
    // TrueType files start with version 1.0 (00 01 00 00) or "true"; anything else is not a font
    // (a server's fallback page, for one).
    const tag = String.fromCharCode(...bytes.subarray(0, 4));
    if (tag !== '\0\x01\0\0' && tag !== 'true') return null;
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  } catch {
    return null;
  }
}

/** The papers the plot commands name; the names are compared exactly ("letter" is not one). */
export const PLOT_PAPERS = ['A4', 'A3', 'A2', 'A1', 'A0', 'Letter', 'Legal', 'Tabloid'] as const;

export const PLOT_AREAS = ['extents', 'limits', 'display', 'window'] as const;
export type PlotArea = (typeof PLOT_AREAS)[number];

/** A layout's page setup as the plot commands and the dialog's callers see it (millimetres). */
export interface PlotPageSetup {
  paperSize: { name: string; width: number; height: number };
  orientation: 'portrait' | 'landscape';
  plotArea: PlotArea;
  scale: number;
  offsetX: number;
  offsetY: number;
  margins: { left: number; right: number; top: number; bottom: number };
  plotToFit: boolean;
  plotCentered: boolean;
}

/** Fields `setPageSetup` takes: any of the setup's, a paper by its name alone. */
export type PlotSetupFields = Partial<Omit<PlotPageSetup, 'paperSize'>> & { paperSize?: string | { name: string } };

const DEFAULT_SETUP: PlotPageSetup = {
  paperSize: { name: 'A4', width: 297, height: 210 }, orientation: 'landscape', plotArea: 'extents', scale: 1,
  offsetX: 0, offsetY: 0, margins: { left: 10, right: 10, top: 10, bottom: 10 }, plotToFit: false, plotCentered: true,
};

/** The kernel spells Tabloid as the ANSI B sheet; the commands keep the name the user chose. */
function paperName(kernelName: string): string {
  return kernelName === 'AnsiB' ? 'Tabloid' : kernelName;
}

/**
 * Places the plotted area on the paper (W × H after orientation, in millimetres): the page
 * setup's scale or the largest that fits the printable area, centred in it or at the offset.
 */
export function placePlot(setup: PlotPageSetup, area: PlotBox | null): PlotResult<PlotPlacement> {
  if (!area) return { ok: false, message: t('图形为空') };
  const { width: W, height: H } = setup.paperSize;
  const m = setup.margins;
  const pw = W - m.left - m.right, ph = H - m.top - m.bottom;
  if (!(pw > 0) || !(ph > 0)) return { ok: false, message: t('页面设置错误: 页边距超出图纸尺寸') };
  const ew = area.maxX - area.minX, eh = area.maxY - area.minY;
  // One horizontal or vertical line still has a size to plot; only a single point has none.
  if (!(ew > 0) && !(eh > 0)) return { ok: false, message: t('页面设置错误: 图形为空') };
  let scale: number;
  if (setup.plotToFit) scale = Math.min(ew > 0 ? pw / ew : Infinity, eh > 0 ? ph / eh : Infinity);
  else scale = Number.isNaN(setup.scale) ? 1e-12 : Math.max(setup.scale, 1e-12);
  const x0 = setup.plotCentered ? m.left + (pw - Math.max(ew, 0) * scale) / 2 : setup.offsetX;
  const y0 = setup.plotCentered ? m.bottom + (ph - Math.max(eh, 0) * scale) / 2 : setup.offsetY;
  return { ok: true, value: { scale, x0, y0, minX: area.minX, minY: area.minY } };
}

/** Plots are monochrome on white paper: every colour plots black, the drawing area's own white. */
export function plotColor(css: string, stop = false): string {
  if (css.toLowerCase() === BACKGROUND.toLowerCase()) return '#ffffff';
  if (!stop) return '#000000';
  // A gradient's colours keep their lightness as shades of grey.
  const m = /^#([0-9a-f]{6})$/i.exec(css.trim());
  if (!m) return '#000000';
  const v = parseInt(m[1]!, 16);
  const grey = Math.round(0.299 * ((v >> 16) & 255) + 0.587 * ((v >> 8) & 255) + 0.114 * (v & 255));
  return `#${grey.toString(16).padStart(2, '0').repeat(3)}`;
}

function finiteBox(b: PlotBox | null | undefined): PlotBox | null {
  if (!b || ![b.minX, b.minY, b.maxX, b.maxY].every(Number.isFinite) || b.maxX < b.minX || b.maxY < b.minY) return null;
  return b;
}

function corner(value: unknown): { x: number; y: number } | null {
  if (typeof value === 'string') {
    const [x, y] = value.split(',').map((v) => Number(v.trim()));
    return Number.isFinite(x) && Number.isFinite(y) ? { x: x!, y: y! } : null;
  }
  if (value && typeof value === 'object') {
    const v = value as Record<string, unknown>;
    const x = Number(v.x ?? (Array.isArray(value) ? value[0] : NaN)), y = Number(v.y ?? (Array.isArray(value) ? value[1] : NaN));
    return Number.isFinite(x) && Number.isFinite(y) ? { x, y } : null;
  }
  return null;
}

/** What the plot needs of the page around it: the drawing canvas's size and the text measure. */
export interface PlotHost {
  /** The drawing canvas in device pixels, for the "display" area; null when there is none. */
  canvasSize(): { width: number; height: number } | null;
  measure: TextMeasurer;
}

function pageHost(): PlotHost {
  let measure: TextMeasurer | null = null;
  return {
    canvasSize: () => {
      const canvas = globalThis.document?.getElementById('canvas');
      return canvas instanceof HTMLCanvasElement && canvas.width > 0 && canvas.height > 0
        ? { width: canvas.width, height: canvas.height } : null;
    },
    get measure() {
      measure ??= canvasMeasurer();
      return measure;
    },
  };
}

export class PlotEngine {
  /** The layout whose setup is current; null: whichever layout is current in the drawing. */
  private layoutName: string | null = null;
  /**
   * What part of the drawing is plotted. The kernel's page-setup record has no such field, so
   * the choice is the engine's own; the kernel plots the layout's extents.
   */
  private plotArea: PlotArea = 'extents';

  /** The window the "window" area plots, in drawing units; the extents until one is given. */
  private window: PlotBox | null = null;

  constructor(
    private readonly bridge: CadBridge,
    private readonly host: PlotHost = pageHost(),
  ) {}

  /** The id of the layout whose record is current: the activated one when it still exists. */
  private layoutId(): number | null {
    const r = this.bridge.layoutList() as { status?: string; layouts?: { id: unknown; name: unknown }[]; current_id?: unknown };
    const list = Array.isArray(r.layouts) ? r.layouts : [];
    if (this.layoutName !== null) {
      const named = list.find((l) => l.name === this.layoutName);
      if (named) return Number(named.id);
    }
    const current = Number(r.current_id ?? 0);
    return Number.isFinite(current) ? current : null;
  }

  private kernelSetup(): KernelPageSetup | null {
    const id = this.layoutId();
    return id === null ? null : this.bridge.getKernelPageSetup(id);
  }

  /** The kernel's reason for the last refused change, or null. */
  lastRefusal: string | null = null;

  private write(change: Partial<KernelPageSetup>): boolean {
    const id = this.layoutId();
    const reply = id === null ? null : this.bridge.setKernelPageSetup(id, change);
    // Without a reason from the kernel the callers say in the page's own words that it was refused.
    this.lastRefusal = reply?.status === 'ok' || !reply?.message ? null : String(reply.message);
    return reply?.status === 'ok';
  }

  /** True when a paper of exactly that name exists and the layout took it. */
  setPaperSize(name: string): boolean {
    if (!(PLOT_PAPERS as readonly string[]).includes(name)) return false;
    return this.write({ paper_size: name });
  }

  /** Merges the fields into the current layout's setup; false when the kernel refused them. */
  setPageSetup(fields: PlotSetupFields): boolean {
    if (fields.plotArea !== undefined) {
      if (!(PLOT_AREAS as readonly string[]).includes(fields.plotArea)) return false;
      this.plotArea = fields.plotArea;
    }
    const change: Partial<KernelPageSetup> = {};
    // Any paper the kernel knows (the dialog offers the ANSI sheets too); the kernel refuses others.
    const paper = typeof fields.paperSize === 'string' ? fields.paperSize : fields.paperSize?.name;
    if (paper !== undefined) change.paper_size = paper;
    if (fields.orientation !== undefined) change.orientation = fields.orientation.toUpperCase();
    if (fields.scale !== undefined) change.plot_scale = fields.scale;
    if (fields.offsetX !== undefined) change.plot_offset_x = fields.offsetX;
    if (fields.offsetY !== undefined) change.plot_offset_y = fields.offsetY;
    if (fields.margins !== undefined) change.margins = { ...fields.margins };
    if (fields.plotToFit !== undefined) change.plot_to_fit = fields.plotToFit;
    if (fields.plotCentered !== undefined) change.plot_centered = fields.plotCentered;
    return Object.keys(change).length === 0 || this.write(change);
  }

  /** A fixed scale (paper millimetres per drawing unit); false for a scale that is not above 0. */
  setScale(scale: number): boolean {
    if (!(scale > 0) || !Number.isFinite(scale)) return false;
    return this.write({ plot_scale: scale, plot_to_fit: false });
  }

  setPlotArea(area: PlotArea): boolean {
    return this.setPageSetup({ plotArea: area });
  }

  /** Places the plot at the offset from the printable area's corner instead of centring it. */
  setOffset(x: number, y: number): boolean {
    if (!Number.isFinite(x) || !Number.isFinite(y)) return false;
    return this.write({ plot_offset_x: x, plot_offset_y: y, plot_centered: false });
  }

  getPageSetup(): PlotPageSetup {
    const k = this.kernelSetup();
    if (!k) return { ...DEFAULT_SETUP, plotArea: this.plotArea };
    return {
      paperSize: { name: paperName(k.paper_size), width: k.paper_width, height: k.paper_height },
      orientation: k.orientation.toLowerCase() === 'portrait' ? 'portrait' : 'landscape',
      plotArea: this.plotArea,
      scale: k.plot_scale,
      offsetX: k.plot_offset_x,
      offsetY: k.plot_offset_y,
      margins: { ...k.margins },
      plotToFit: k.plot_to_fit,
      plotCentered: k.plot_centered,
    };
  }

  /**
   * Makes the named layout's setup the one the engine reads and changes; an unknown name, or
   * none, goes back to the drawing's current layout.
   */
  activateLayoutPageSetup(name: string | null): void {
    const r = this.bridge.layoutList() as { layouts?: { name: unknown }[] };
    const known = Array.isArray(r.layouts) && r.layouts.some((l) => l.name === name);
    this.layoutName = known ? name : null;
  }

  /** The window plotted when the area is "window" (drawing units); null goes back to the extents. */
  setPlotWindow(window: PlotBox | null): void {
    this.window = finiteBox(window);
  }

  /** The part of the current space that is plotted, by the chosen area. */
  private plottedBox(): PlotBox | null {
    const extents = (): PlotBox | null => finiteBox(this.bridge.extents());
    switch (this.plotArea) {
      case 'limits': {
        const lo = corner(this.bridge.getSysvarValue('LIMMIN')), hi = corner(this.bridge.getSysvarValue('LIMMAX'));
        return lo && hi ? finiteBox({ minX: lo.x, minY: lo.y, maxX: hi.x, maxY: hi.y }) : extents();
      }
      case 'display': {
        const size = this.host.canvasSize();
        const v = this.bridge.view();
        if (!size || !(v.scale > 0)) return extents();
        return finiteBox({
          minX: -v.offsetX / v.scale, minY: (v.offsetY - size.height) / v.scale,
          maxX: (size.width - v.offsetX) / v.scale, maxY: v.offsetY / v.scale,
        });
      }
      case 'window':
        return this.window ?? extents();
      default:
        return extents();
    }
  }

  /** The display items that plot: those shown, on layers that plot. */
  private plottedItems(): DisplayEntity[] {
    const noPlot = new Set<string>();
    for (const layer of this.bridge.layers() as unknown as Record<string, unknown>[]) {
      if (layer.plot === false && typeof layer.name === 'string') noPlot.add(layer.name.toLowerCase());
    }
    return this.bridge.displayList().filter((item) =>
      item && item.visible !== false && !noPlot.has(String(item.layer ?? '').toLowerCase()));
  }

  /**
   * The plot of the current space: its display items painted by the screen's painter onto the
   * paper, in millimetres, black on white.
   */
  generatePreview(): PlotResult<PlotPreview> {
    const setup = this.getPageSetup();
    const placed = placePlot(setup, this.plottedBox());
    if (!placed.ok) return placed;
    const place = placed.value;
    const { width: W, height: H } = setup.paperSize;
    const px = PLOT_PX_PER_MM;
    const ctx = new SvgContext({
      width: W * px, height: H * px, unit: 1 / px, measure: this.host.measure,
      color: plotColor,
    });
    const items = this.plottedItems();
    const frame: PaintFrame = {
      ctx: ctx.asCanvas(),
      scale: place.scale * px,
      offX: (place.x0 - place.scale * place.minX) * px,
      offY: (H - place.y0 + place.scale * place.minY) * px,
      dpr: 1, width: W * px, height: H * px,
      selected: new Set(), ltScale: globalLtScale(this.bridge), joinMiter: false,
      // Lineweights always reach the paper, whether or not the screen shows them.
      showLw: true, layerLwMm: layerLineweightMap(this.bridge), lwDefaultMm: lwDefaultMm(this.bridge),
      hatchCache: new Map(), plot: true,
    };
    drawEntities(frame, items);
    return { ok: true, value: { svg: ctx.svg, widthMm: W, heightMm: H, count: items.length, placement: place } };
  }

  /** The plot as an SVG file's text. */
  exportSVG(): PlotResult<string> {
    const preview = this.generatePreview();
    if (!preview.ok) return preview;
    const body = new XMLSerializer().serializeToString(preview.value.svg);
    const value = `<?xml version="1.0" encoding="UTF-8"?>\n${body}\n`;
    return preview.notice ? { ok: true, value, notice: preview.notice } : { ok: true, value };
  }

  /** The plot as PDF bytes, one page of the paper's size and orientation. */
  async exportPDF(): Promise<PlotResult<Uint8Array>> {
    const preview = this.generatePreview();
    if (!preview.ok) return preview;
    const { svg, widthMm: w, heightMm: h } = preview.value;
    const [{ jsPDF }, { svg2pdf }] = await Promise.all([import('jspdf'), import('svg2pdf.js')]);
    const pdf = new jsPDF({ orientation: w > h ? 'landscape' : 'portrait', unit: 'mm', format: [w, h] });
    let notice = preview.notice;
    const wide = Array.from(svg.querySelectorAll('text')).filter((e) => needsCjkFont(e.textContent ?? ''));
    if (wide.length > 0) {
      const font = await fetchFontBase64(PDF_CJK_FONT_URL);
      if (font) {
        pdf.addFileToVFS('DroidSansFallbackFull.ttf', font);
        pdf.addFont('DroidSansFallbackFull.ttf', PDF_CJK_FAMILY, 'normal');
        for (const text of wide) splitRuns(text);
      } else {
        notice = notice ? `${notice}\n${PDF_CJK_FONT_MISSING}` : PDF_CJK_FONT_MISSING;
      }
    }
    // Texts in the drawing face go out in it; without the file they fall back to the PDF's own
    // sans-serif face, which has the same advance widths.
    const texts = Array.from(svg.querySelectorAll('text'));
    if (texts.some((e) => /liberation sans/i.test(e.getAttribute('font-family') ?? ''))) {
      const face = await fetchFontBase64(PDF_DRAWING_FONT_URL);
      if (face) {
        pdf.addFileToVFS('LiberationSans-Regular.ttf', face);
        pdf.addFont('LiberationSans-Regular.ttf', 'Liberation Sans', 'normal');
      }
    }
    // svg2pdf reads computed styles: the element has to be in the document while it works.
    const holder = document.createElement('div');
    holder.style.cssText = 'position:fixed;left:-10000px;top:0;visibility:hidden';
    holder.appendChild(svg);
    document.body.appendChild(holder);
    try {
      await svg2pdf(svg, pdf, { x: 0, y: 0, width: w, height: h });
    } finally {
      holder.remove();
    }
    const value = new Uint8Array(pdf.output('arraybuffer'));
    return notice ? { ok: true, value, notice } : { ok: true, value };
  }
}
