// The page's plotting: the kernel plots the current layout to SVG; this turns it into a preview
// built as DOM nodes (only known elements and attributes are copied, so no text of the drawing
// can become markup or script), an SVG file, or a PDF made by jsPDF with svg2pdf.js. The page
// setup it reads and changes is the kernel's record of a layout; nothing of it is copied here.
import type { CadBridge } from '../bridge/kernel_bridge';
import type { KernelPageSetup } from '../bridge/page_layouts';

const SVG_NS = 'http://www.w3.org/2000/svg';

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
 * A clean copy of an SVG document: only the plot's own elements and attributes with values of
 * the expected form; the content of texts becomes text nodes. Anything else is dropped.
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

export interface PlotPreview {
  svg: SVGSVGElement;
  widthMm: number;
  heightMm: number;
  /** Elements drawn on the paper. */
  count: number;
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

export class PlotEngine {
  /** The layout whose setup is current; null: whichever layout is current in the drawing. */
  private layoutName: string | null = null;
  /**
   * What part of the drawing is plotted. The kernel's page-setup record has no such field, so
   * the choice is the engine's own; the kernel plots the layout's extents.
   */
  private plotArea: PlotArea = 'extents';

  constructor(private readonly bridge: CadBridge) {}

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

  private plotText(): PlotResult<string> {
    const reply = this.bridge.plotToSvg();
    if (reply.status !== 'ok' || typeof reply.svg !== 'string') {
      return { ok: false, message: String(reply.message ?? 'plot failed') };
    }
    // Block references too large to expand whole plot what fitted; the kernel says so.
    return typeof reply.notice === 'string' ? { ok: true, value: reply.svg, notice: reply.notice } : { ok: true, value: reply.svg };
  }

  generatePreview(): PlotResult<PlotPreview> {
    const text = this.plotText();
    if (!text.ok) return text;
    const svg = sanitizeSvg(text.value);
    if (!svg) return { ok: false, message: 'plot failed' };
    const mm = (name: string) => parseFloat(svg.getAttribute(name) ?? '0');
    const count = svg.querySelectorAll('line, path, circle, text').length;
    const value = { svg, widthMm: mm('width'), heightMm: mm('height'), count };
    return text.notice ? { ok: true, value, notice: text.notice } : { ok: true, value };
  }

  /** The plot as an SVG file's text (the sanitised copy, so the file is as safe as the preview). */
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
