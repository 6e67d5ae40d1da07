// A recording stand-in for the part of CanvasRenderingContext2D that the drawing painter uses:
// paths, arcs, fills and strokes, dashes, clips, transforms and texts become SVG elements built
// as DOM nodes (drawing text only ever becomes a text node). The plot paints through it, so the
// sheet is drawn by the same painter as the screen.

const SVG_NS = 'http://www.w3.org/2000/svg';

type Matrix = [number, number, number, number, number, number];

function multiply(m: Matrix, n: Matrix): Matrix {
  return [
    m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3], m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

function apply(m: Matrix, x: number, y: number): [number, number] {
  return [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];
}

/** How much the matrix scales a length: exact for turns and uniform scales, a mean otherwise. */
function lengthScale(m: Matrix): number {
  return Math.sqrt(Math.abs(m[0] * m[3] - m[1] * m[2]));
}

/** Whether the matrix keeps circles circles (a uniform scale with any turn or mirror). */
function isSimilarity(m: Matrix): boolean {
  const sx = Math.hypot(m[0], m[1]), sy = Math.hypot(m[2], m[3]);
  return Math.abs(sx - sy) <= 1e-9 * Math.max(sx, sy) && Math.abs(m[0] * m[2] + m[1] * m[3]) <= 1e-9 * sx * sy;
}

/** A number as the SVG writes it: a tenth of a micrometre on the paper is finer than any plotter. */
export function svgNumber(v: number): string {
  const r = Math.round(v * 1e4) / 1e4;
  return Number.isFinite(r) && r !== 0 ? String(r) : '0';
}

/** A canvas font string's size in pixels and family list ("12px 'Liberation Sans', sans-serif"). */
export function parseCanvasFont(font: string): { size: number; family: string; style: string; weight: string } {
  const m = /^\s*((?:(?:italic|oblique|normal|bold|bolder|lighter|\d{3})\s+)*)([\d.]+(?:e[-+]?\d+)?)px\s+(.+?)\s*$/i.exec(font);
  if (!m) return { size: 10, family: 'sans-serif', style: 'normal', weight: 'normal' };
  const words = m[1]!.toLowerCase().split(/\s+/).filter(Boolean);
  const style = words.find((w) => w === 'italic' || w === 'oblique') ?? 'normal';
  const weight = words.find((w) => w === 'bold' || /^\d{3}$/.test(w)) ?? 'normal';
  return { size: Number(m[2]), family: m[3]!, style, weight };
}

/** A gradient as the painter builds it; written into the SVG's definitions when it fills. */
export class SvgGradient {
  readonly stops: [number, string][] = [];
  constructor(
    readonly radial: boolean,
    readonly points: number[],
  ) {}

  addColorStop(offset: number, color: string): void {
    this.stops.push([offset, color]);
  }
}

/** Measures a text in a font; the plot hands the page's own canvas measure. */
export type TextMeasurer = (text: string, font: string) => { width: number; ascent: number; descent: number };

/** An estimate where no canvas measures: half an em per character, capitals 0.7 em high. */
export const roughMeasure: TextMeasurer = (text, font) => {
  const { size } = parseCanvasFont(font);
  return { width: 0.55 * size * [...text].length, ascent: 0.9 * size, descent: 0.22 * size };
};

/** A measurer over a real canvas, or the estimate where the platform has none. */
export function canvasMeasurer(doc: Document | undefined = globalThis.document): TextMeasurer {
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = doc?.createElement('canvas').getContext('2d') ?? null;
  } catch {
    ctx = null;
  }
  if (!ctx) return roughMeasure;
  const c = ctx;
  return (text, font) => {
    c.font = font;
    c.textBaseline = 'alphabetic';
    const m = c.measureText(text);
    const { size } = parseCanvasFont(font);
    const ascent = Number.isFinite(m.fontBoundingBoxAscent) ? m.fontBoundingBoxAscent : 0.9 * size;
    const descent = Number.isFinite(m.fontBoundingBoxDescent) ? m.fontBoundingBoxDescent : 0.22 * size;
    return { width: m.width, ascent, descent };
  };
}

/** A picture as a data URL an SVG image can show, or null when it cannot be encoded. */
export type PictureEncoder = (picture: CanvasImageSource, width: number, height: number) => string | null;

const encoded = new WeakMap<object, string | null>();

/** Encodes a picture as PNG through a canvas of its size, once per picture. */
export function canvasPictureEncoder(doc: Document | undefined = globalThis.document): PictureEncoder {
  return (picture, width, height) => {
    const key = picture as object;
    if (encoded.has(key)) return encoded.get(key)!;
    let url: string | null = null;
    try {
      const canvas = doc?.createElement('canvas');
      const ctx = canvas?.getContext('2d');
      if (canvas && ctx) {
        canvas.width = Math.max(1, Math.round(width));
        canvas.height = Math.max(1, Math.round(height));
        ctx.drawImage(picture, 0, 0, canvas.width, canvas.height);
        url = canvas.toDataURL('image/png');
      }
    } catch {
      url = null;
    }
    encoded.set(key, url);
    return url;
  };
}

export interface SvgContextOptions {
  /** The sheet's size in the painter's pixels. */
  width: number;
  height: number;
  /** Sheet units (the SVG's user unit) per painter pixel. */
  unit: number;
  /** The colour each painted colour plots in (`stop`: a gradient's); unchanged when absent. */
  color?: (css: string, stop: boolean) => string;
  measure?: TextMeasurer;
  /** How pictures become image data; by default through a canvas of the document. */
  encodePicture?: PictureEncoder;
}

interface State {
  matrix: Matrix;
  strokeStyle: string | SvgGradient;
  fillStyle: string | SvgGradient;
  lineWidth: number;
  lineCap: CanvasLineCap;
  lineJoin: CanvasLineJoin;
  miterLimit: number;
  dash: number[];
  lineDashOffset: number;
  font: string;
  textAlign: CanvasTextAlign;
  textBaseline: CanvasTextBaseline;
  globalAlpha: number;
  /** Groups open when the state was saved: a restore closes the clips opened since. */
  depth: number;
}

/**
 * The recording context. Coordinates are written already placed on the sheet (sheet units), so
 * the elements carry no transforms but the texts' own.
 */
export class SvgContext {
  readonly svg: SVGSVGElement;
  private readonly doc: Document;
  private readonly defs: SVGDefsElement;
  private readonly groups: Element[];
  private readonly stack: State[] = [];
  private state: State;
  private path: string[] = [];
  /** The current point in sheet units, and the start of the open subpath. */
  private at: [number, number] | null = null;
  private start: [number, number] | null = null;
  private ids = 0;
  private readonly mapColor: (css: string, stop: boolean) => string;
  private readonly measurer: TextMeasurer;
  private readonly encodePicture: PictureEncoder;
  /** Elements written, by kind. */
  readonly counts = { path: 0, line: 0, text: 0, image: 0 };

  constructor(options: SvgContextOptions, doc: Document = globalThis.document) {
    this.doc = doc;
    const { width, height, unit } = options;
    const svg = doc.createElementNS(SVG_NS, 'svg') as SVGSVGElement;
    svg.setAttribute('xmlns', SVG_NS);
    svg.setAttribute('width', `${svgNumber(width * unit)}mm`);
    svg.setAttribute('height', `${svgNumber(height * unit)}mm`);
    svg.setAttribute('viewBox', `0 0 ${svgNumber(width * unit)} ${svgNumber(height * unit)}`);
    this.defs = doc.createElementNS(SVG_NS, 'defs') as SVGDefsElement;
    svg.appendChild(this.defs);
    this.svg = svg;
    this.groups = [svg];
    this.mapColor = options.color ?? ((c) => c);
    this.measurer = options.measure ?? roughMeasure;
    this.encodePicture = options.encodePicture ?? canvasPictureEncoder(doc);
    this.state = {
      matrix: [unit, 0, 0, unit, 0, 0], strokeStyle: '#000000', fillStyle: '#000000', lineWidth: 1,
      lineCap: 'butt', lineJoin: 'miter', miterLimit: 10, dash: [], lineDashOffset: 0, font: '10px sans-serif',
      textAlign: 'start', textBaseline: 'alphabetic', globalAlpha: 1, depth: 1,
    };
  }

  /** This object where the painter expects a canvas context: it answers every call the painter makes. */
  asCanvas(): CanvasRenderingContext2D {
    return this as unknown as CanvasRenderingContext2D;
  }

  // ---- state ---------------------------------------------------------------------------------

  get strokeStyle(): string | SvgGradient { return this.state.strokeStyle; }
  set strokeStyle(v: string | SvgGradient) { this.state.strokeStyle = v; }
  get fillStyle(): string | SvgGradient { return this.state.fillStyle; }
  set fillStyle(v: string | SvgGradient) { this.state.fillStyle = v; }
  get lineWidth(): number { return this.state.lineWidth; }
  set lineWidth(v: number) { if (v > 0 && Number.isFinite(v)) this.state.lineWidth = v; }
  get lineCap(): CanvasLineCap { return this.state.lineCap; }
  set lineCap(v: CanvasLineCap) { this.state.lineCap = v; }
  get lineJoin(): CanvasLineJoin { return this.state.lineJoin; }
  set lineJoin(v: CanvasLineJoin) { this.state.lineJoin = v; }
  get miterLimit(): number { return this.state.miterLimit; }
  set miterLimit(v: number) { if (v > 0 && Number.isFinite(v)) this.state.miterLimit = v; }
  get lineDashOffset(): number { return this.state.lineDashOffset; }
  set lineDashOffset(v: number) { if (Number.isFinite(v)) this.state.lineDashOffset = v; }
  get font(): string { return this.state.font; }
  set font(v: string) { this.state.font = v; }
  get textAlign(): CanvasTextAlign { return this.state.textAlign; }
  set textAlign(v: CanvasTextAlign) { this.state.textAlign = v; }
  get textBaseline(): CanvasTextBaseline { return this.state.textBaseline; }
  set textBaseline(v: CanvasTextBaseline) { this.state.textBaseline = v; }
  get globalAlpha(): number { return this.state.globalAlpha; }
  set globalAlpha(v: number) { if (v >= 0 && v <= 1) this.state.globalAlpha = v; }

  setLineDash(segments: number[]): void {
    if (segments.some((s) => !Number.isFinite(s) || s < 0)) return;
    // An odd list repeats once, as a canvas reads it.
    this.state.dash = segments.length % 2 === 1 ? [...segments, ...segments] : [...segments];
  }

  getLineDash(): number[] {
    return [...this.state.dash];
  }

  save(): void {
    this.stack.push({ ...this.state, dash: [...this.state.dash], depth: this.groups.length });
  }

  restore(): void {
    const saved = this.stack.pop();
    if (!saved) return;
    this.groups.length = Math.max(1, saved.depth);
    this.state = saved;
  }

  // ---- transforms ----------------------------------------------------------------------------

  transform(a: number, b: number, c: number, d: number, e: number, f: number): void {
    this.state.matrix = multiply(this.state.matrix, [a, b, c, d, e, f]);
  }

  translate(x: number, y: number): void {
    this.transform(1, 0, 0, 1, x, y);
  }

  rotate(angle: number): void {
    const c = Math.cos(angle), s = Math.sin(angle);
    this.transform(c, s, -s, c, 0, 0);
  }

  scale(x: number, y: number): void {
    this.transform(x, 0, 0, y, 0, 0);
  }

  // ---- paths ---------------------------------------------------------------------------------

  beginPath(): void {
    this.path = [];
    this.at = this.start = null;
  }

  private point(x: number, y: number): [number, number] {
    return apply(this.state.matrix, x, y);
  }

  private pair(p: readonly [number, number]): string {
    return `${svgNumber(p[0])} ${svgNumber(p[1])}`;
  }

  moveTo(x: number, y: number): void {
    const p = this.point(x, y);
    this.path.push(`M ${this.pair(p)}`);
    this.at = this.start = p;
  }

  lineTo(x: number, y: number): void {
    if (!this.at) return this.moveTo(x, y);
    const p = this.point(x, y);
    this.path.push(`L ${this.pair(p)}`);
    this.at = p;
  }

  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void {
    if (!this.at) this.moveTo(c1x, c1y);
    const p = this.point(x, y);
    this.path.push(`C ${this.pair(this.point(c1x, c1y))} ${this.pair(this.point(c2x, c2y))} ${this.pair(p)}`);
    this.at = p;
  }

  closePath(): void {
    if (!this.at) return;
    this.path.push('Z');
    this.at = this.start;
  }

  rect(x: number, y: number, w: number, h: number): void {
    this.moveTo(x, y);
    this.lineTo(x + w, y);
    this.lineTo(x + w, y + h);
    this.lineTo(x, y + h);
    this.closePath();
  }

  /** A canvas arc: joined to the open subpath by a line, swept as the canvas sweeps it. */
  arc(cx: number, cy: number, r: number, start: number, end: number, anticlockwise = false): void {
    if (!(r >= 0) || ![cx, cy, r, start, end].every(Number.isFinite)) return;
    const full = 2 * Math.PI;
    let sweep: number;
    if (!anticlockwise) {
      sweep = end - start >= full ? full : ((end - start) % full + full) % full;
    } else {
      sweep = start - end >= full ? -full : -(((start - end) % full + full) % full);
    }
    const from = [cx + r * Math.cos(start), cy + r * Math.sin(start)] as const;
    if (!this.at) this.moveTo(from[0], from[1]);
    else {
      // The painter moves to an arc's start first: no line of no length between them.
      const p = this.point(from[0], from[1]);
      if (Math.abs(p[0] - this.at[0]) > 1e-9 || Math.abs(p[1] - this.at[1]) > 1e-9) this.lineTo(from[0], from[1]);
    }
    if (sweep === 0 || r === 0) return;
    const m = this.state.matrix;
    // Pieces of at most a quarter turn: exact as SVG arcs, within a hair as Bézier curves.
    const pieces = Math.max(1, Math.ceil(Math.abs(sweep) / (Math.PI / 2) - 1e-9));
    const step = sweep / pieces;
    const similar = isSimilarity(m);
    const rr = r * lengthScale(m);
    // A mirroring matrix turns the sweep the other way.
    const det = m[0] * m[3] - m[1] * m[2];
    for (let k = 1; k <= pieces; k++) {
      const a0 = start + step * (k - 1), a1 = start + step * k;
      if (similar) {
        const p = this.point(cx + r * Math.cos(a1), cy + r * Math.sin(a1));
        const flag = (step > 0) === (det > 0) ? 1 : 0;
        this.path.push(`A ${svgNumber(rr)} ${svgNumber(rr)} 0 0 ${flag} ${this.pair(p)}`);
        this.at = p;
      } else {
        const t = (4 / 3) * Math.tan((a1 - a0) / 4);
        const c0 = Math.cos(a0), s0 = Math.sin(a0), c1 = Math.cos(a1), s1 = Math.sin(a1);
        this.bezierCurveTo(
          cx + r * (c0 - t * s0), cy + r * (s0 + t * c0),
          cx + r * (c1 + t * s1), cy + r * (s1 - t * c1),
          cx + r * c1, cy + r * s1,
        );
      }
    }
  }

  // ---- painting ------------------------------------------------------------------------------

  private element(name: string, attrs: Record<string, string>): Element {
    const e = this.doc.createElementNS(SVG_NS, name);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    this.groups[this.groups.length - 1]!.appendChild(e);
    return e;
  }

  private paint(style: string | SvgGradient): string {
    if (typeof style === 'string') return this.mapColor(style, false);
    const m = this.state.matrix;
    const id = `g${++this.ids}`;
    const grad = this.doc.createElementNS(SVG_NS, style.radial ? 'radialGradient' : 'linearGradient');
    grad.setAttribute('id', id);
    grad.setAttribute('gradientUnits', 'userSpaceOnUse');
    const p = style.points;
    if (style.radial) {
      const [x, y] = apply(m, p[0]!, p[1]!);
      grad.setAttribute('cx', svgNumber(x));
      grad.setAttribute('cy', svgNumber(y));
      grad.setAttribute('r', svgNumber(p[5]! * lengthScale(m)));
    } else {
      const [x1, y1] = apply(m, p[0]!, p[1]!), [x2, y2] = apply(m, p[2]!, p[3]!);
      grad.setAttribute('x1', svgNumber(x1));
      grad.setAttribute('y1', svgNumber(y1));
      grad.setAttribute('x2', svgNumber(x2));
      grad.setAttribute('y2', svgNumber(y2));
    }
    for (const [offset, color] of style.stops) {
      const stop = this.doc.createElementNS(SVG_NS, 'stop');
      stop.setAttribute('offset', svgNumber(offset));
      stop.setAttribute('stop-color', this.mapColor(color, true));
      grad.appendChild(stop);
    }
    this.defs.appendChild(grad);
    return `url(#${id})`;
  }

  private strokeAttrs(): Record<string, string> {
    const s = this.state;
    const k = lengthScale(s.matrix);
    const attrs: Record<string, string> = {
      fill: 'none', stroke: this.paint(s.strokeStyle), 'stroke-width': svgNumber(s.lineWidth * k),
    };
    if (s.lineCap !== 'butt') attrs['stroke-linecap'] = s.lineCap;
    if (s.lineJoin !== 'miter') attrs['stroke-linejoin'] = s.lineJoin;
    else if (s.miterLimit !== 4) attrs['stroke-miterlimit'] = svgNumber(s.miterLimit);
    if (s.dash.length > 0 && s.dash.some((d) => d > 0)) {
      attrs['stroke-dasharray'] = s.dash.map((d) => svgNumber(d * k)).join(',');
      if (s.lineDashOffset !== 0) attrs['stroke-dashoffset'] = svgNumber(s.lineDashOffset * k);
    }
    if (s.globalAlpha < 1) attrs.opacity = svgNumber(s.globalAlpha);
    return attrs;
  }

  stroke(): void {
    if (this.path.length === 0) return;
    // A lone straight piece is written as a line, as plots always wrote them.
    const line = this.path.length === 2 && /^M [^ ]+ [^ ]+$/.test(this.path[0]!) && /^L [^ ]+ [^ ]+$/.test(this.path[1]!);
    if (line) {
      const [x1, y1] = this.path[0]!.slice(2).split(' ');
      const [x2, y2] = this.path[1]!.slice(2).split(' ');
      const { fill: _none, ...attrs } = this.strokeAttrs();
      this.element('line', { x1: x1!, y1: y1!, x2: x2!, y2: y2!, ...attrs });
      this.counts.line++;
      return;
    }
    this.element('path', { d: this.path.join(' '), ...this.strokeAttrs() });
    this.counts.path++;
  }

  fill(rule: CanvasFillRule = 'nonzero'): void {
    if (this.path.length === 0) return;
    const attrs: Record<string, string> = { d: this.path.join(' '), fill: this.paint(this.state.fillStyle), stroke: 'none' };
    if (rule === 'evenodd') attrs['fill-rule'] = 'evenodd';
    if (this.state.globalAlpha < 1) attrs.opacity = svgNumber(this.state.globalAlpha);
    this.element('path', attrs);
    this.counts.path++;
  }

  /** Clips what follows, until the state is restored, to the current path. */
  clip(rule: CanvasFillRule = 'nonzero'): void {
    const id = `c${++this.ids}`;
    const clip = this.doc.createElementNS(SVG_NS, 'clipPath');
    clip.setAttribute('id', id);
    clip.setAttribute('clipPathUnits', 'userSpaceOnUse');
    const shape = this.doc.createElementNS(SVG_NS, 'path');
    shape.setAttribute('d', this.path.length ? this.path.join(' ') : 'M 0 0 Z');
    if (rule === 'evenodd') shape.setAttribute('clip-rule', 'evenodd');
    clip.appendChild(shape);
    this.defs.appendChild(clip);
    const group = this.element('g', { 'clip-path': `url(#${id})` });
    this.groups.push(group);
  }

  fillRect(x: number, y: number, w: number, h: number): void {
    const saved = { path: this.path, at: this.at, start: this.start };
    this.beginPath();
    this.rect(x, y, w, h);
    this.fill();
    ({ path: this.path, at: this.at, start: this.start } = saved);
  }

  strokeRect(x: number, y: number, w: number, h: number): void {
    const saved = { path: this.path, at: this.at, start: this.start };
    this.beginPath();
    this.rect(x, y, w, h);
    this.stroke();
    ({ path: this.path, at: this.at, start: this.start } = saved);
  }

  clearRect(): void {
    // The sheet starts blank; nothing drawn is ever taken back.
  }

  createLinearGradient(x0: number, y0: number, x1: number, y1: number): SvgGradient {
    return new SvgGradient(false, [x0, y0, x1, y1]);
  }

  createRadialGradient(x0: number, y0: number, r0: number, x1: number, y1: number, r1: number): SvgGradient {
    return new SvgGradient(true, [x0, y0, r0, x1, y1, r1]);
  }

  /**
   * A picture into the rectangle (x, y, w, h) of the current frame, its pixels stretched to it, under
   * the clips open: an SVG image placed by the frame's matrix.
   */
  drawImage(picture: CanvasImageSource, x: number, y: number, w: number, h: number): void {
    if (![x, y, w, h].every(Number.isFinite) || !(w > 0 && h > 0)) return;
    const size = picture as { width?: unknown; height?: unknown };
    const pw = typeof size.width === 'number' && size.width > 0 ? size.width : w;
    const ph = typeof size.height === 'number' && size.height > 0 ? size.height : h;
    const href = this.encodePicture(picture, pw, ph);
    if (!href) return;
    const attrs: Record<string, string> = {
      x: svgNumber(x), y: svgNumber(y), width: svgNumber(w), height: svgNumber(h), preserveAspectRatio: 'none',
      // A pixel may be far smaller than the tenth of a micrometre coordinates are rounded to.
      transform: `matrix(${this.state.matrix.map((v) => (Number.isFinite(v) ? String(Number(v.toPrecision(10))) : '0')).join(' ')})`, href,
    };
    if (this.state.globalAlpha < 1) attrs.opacity = svgNumber(this.state.globalAlpha);
    this.element('image', attrs);
    this.counts.image++;
  }

  // ---- text ----------------------------------------------------------------------------------

  measureText(text: string): TextMetrics {
    const m = this.measurer(text, this.state.font);
    return {
      width: m.width, fontBoundingBoxAscent: m.ascent, fontBoundingBoxDescent: m.descent,
      actualBoundingBoxAscent: m.ascent, actualBoundingBoxDescent: m.descent, actualBoundingBoxLeft: 0, actualBoundingBoxRight: m.width,
    } as TextMetrics;
  }

  /**
   * A text at (x, y) in the current frame. Alignment and baseline are resolved here from the
   * measured text, so the element is always set from its start on its alphabetic baseline.
   */
  fillText(text: string, x: number, y: number): void {
    if (text === '') return;
    const s = this.state;
    const font = parseCanvasFont(s.font);
    const metrics = this.measurer(text, s.font);
    let dx = 0;
    if (s.textAlign === 'center') dx = -metrics.width / 2;
    else if (s.textAlign === 'right' || s.textAlign === 'end') dx = -metrics.width;
    let dy = 0;
    if (s.textBaseline === 'middle') dy = (metrics.ascent - metrics.descent) / 2;
    else if (s.textBaseline === 'top' || s.textBaseline === 'hanging') dy = metrics.ascent;
    else if (s.textBaseline === 'bottom' || s.textBaseline === 'ideographic') dy = -metrics.descent;
    const m = multiply(s.matrix, [1, 0, 0, 1, x + dx, y + dy]);
    const attrs: Record<string, string> = {
      transform: `matrix(${m.map(svgNumber).join(' ')})`,
      'font-family': font.family,
      'font-size': svgNumber(font.size),
      fill: this.paint(s.fillStyle),
    };
    if (font.style !== 'normal') attrs['font-style'] = font.style;
    if (font.weight !== 'normal') attrs['font-weight'] = font.weight;
    // Spaces kept as typed: the painter measured them.
    attrs['xml:space'] = 'preserve';
    const e = this.doc.createElementNS(SVG_NS, 'text');
    for (const [k, v] of Object.entries(attrs)) {
      if (k === 'xml:space') e.setAttributeNS('http://www.w3.org/XML/1998/namespace', k, v);
      else e.setAttribute(k, v);
    }
    e.textContent = text;
    this.groups[this.groups.length - 1]!.appendChild(e);
    this.counts.text++;
  }
}
