// Colours, dashes and line widths of display items, shared by both renderers. The drawing area is
// dark, so black always shows white.
import type { CadBridge } from '../bridge/kernel_bridge';
import type { DisplayEntity } from '../bridge/display_list';

export const BACKGROUND = '#12121c';
export const SELECTION_COLOR = '#00e5ff';
export const AXIS_X_COLOR = '#5a3030';
export const AXIS_Y_COLOR = '#305a30';

// The colour index palette, the same as the kernel's: nine fixed colours, 24 hues from red in
// 15-degree steps with ten shades each (five brightness levels, every second one half-saturated),
// then six greys.
const LEVELS = [255, 165, 127, 76, 38];

function hueShade(hueIndex: number, shade: number): [number, number, number] {
  const max = LEVELS[Math.floor(shade / 2)]!;
  const min = shade % 2 ? max * 0.5 : 0;
  const hue = hueIndex * 15;
  const sector = Math.floor(hue / 60);
  const frac = (hue - sector * 60) / 60;
  const rising = min + (max - min) * frac;
  const falling = max - (max - min) * frac;
  const rgb: [number, number, number][] = [
    [max, rising, min], [falling, max, min], [min, max, rising],
    [min, falling, max], [rising, min, max], [max, min, falling],
  ];
  return rgb[Math.min(sector, 5)]!.map(Math.floor) as [number, number, number];
}

function hex(r: number, g: number, b: number): string {
  return '#' + [r, g, b].map((c) => c.toString(16).toUpperCase().padStart(2, '0')).join('');
}

function buildAciColors(): Map<string, string> {
  const fixed = ['#FFFFFF', '#FF0000', '#FFFF00', '#00FF00', '#00FFFF', '#0000FF', '#FF00FF', '#FFFFFF', '#414141', '#808080'];
  const greys = ['#333333', '#505050', '#696969', '#828282', '#BEBEBE', '#FFFFFF'];
  const map = new Map<string, string>();
  for (let i = 0; i < 10; i++) map.set(String(i), fixed[i]!);
  for (let i = 10; i < 250; i++) map.set(String(i), hex(...hueShade(Math.floor(i / 10) - 1, i % 10)));
  for (let i = 250; i < 256; i++) map.set(String(i), greys[i - 250]!);
  map.set('0', '#ffffff');
  map.set('7', '#ffffff');
  return map;
}

export const aciColors: ReadonlyMap<string, string> = buildAciColors();

/** The stroke colour of an item on the Canvas 2D path. */
export function normalizeColor(color: unknown): string {
  if (color === null || color === undefined || color === '') return '#FFFFFF';
  let text = String(color);
  if (!text.startsWith('#')) text = aciColors.get(text) ?? '#FFFFFF';
  text = text.toUpperCase();
  return text === '#000000' ? '#FFFFFF' : text;
}

/** Dash pattern in CSS pixels for the kernel's linetype classes; solid for anything else. */
export function linetypeDash(linetype: unknown, unit: number, scale = 1): number[] {
  const f = Math.max(0.01, Number.isFinite(scale) ? scale : 1);
  if (linetype === 'dashed') return [8 * unit * f, 4 * unit * f];
  if (linetype === 'dotted') return [1.5 * unit * f, 3 * unit * f];
  return [];
}

/**
 * Canvas dash lengths in CSS pixels for a linetype pattern in drawing units (dashes positive,
 * gaps negative, dots 0), scaled by `unitsToCss` CSS pixels per scaled unit. A pattern whose
 * dash and gap together are under a pixel draws solid, as does one without a gap; a coarser one
 * keeps its dashes, so a dash-dot axis still reads as one when zoomed out to a whole sheet.
 */
export function patternDash(pattern: unknown, unitsToCss: number): number[] {
  if (!Array.isArray(pattern) || pattern.length < 2 || !(unitsToCss > 0)) return [];
  const values = pattern.map(Number).filter(Number.isFinite);
  if (!values.some((v) => v < 0)) return [];
  // Canvas patterns start with a dash: a pattern that starts with a gap gets a dash of 0 first.
  const out: number[] = values[0]! < 0 ? [0] : [];
  let length = 0;
  for (const v of values) {
    // A dot is a short dash, so that it shows with any cap.
    const css = v === 0 ? 0.5 : Math.abs(v) * unitsToCss;
    length += css;
    // Dash and gap alternate: two of a kind in a row join into one.
    if (out.length % 2 === (v >= 0 ? 1 : 0)) out[out.length - 1]! += css;
    else out.push(css);
  }
  if (out.length % 2 === 1) out.push(0);
  return length < 1 ? [] : out;
}

function positive(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n > 0 ? n : null;
}

/** LTSCALE as the renderers read it: a value above 0, else 1. */
export function globalLtScale(bridge: CadBridge): number {
  return positive(bridge.getSysvarValue('LTSCALE')) ?? 1;
}

export function entityLtScale(item: DisplayEntity): number {
  return typeof item.linetype_scale === 'number' && item.linetype_scale > 0 ? item.linetype_scale : 1;
}

/** The default lineweight in millimetres (LWDEFAULT, in hundredths when 1 or more). */
export function lwDefaultMm(bridge: CadBridge): number {
  const n = bridge.getSysvarNumber('LWDEFAULT');
  if (n !== null && Number.isFinite(n) && n > 0) return n >= 1 ? n / 100 : n;
  return 0.25;
}

export function layerLineweightMap(bridge: CadBridge): Map<string, number> {
  const map = new Map<string, number>();
  try {
    for (const layer of bridge.layers()) {
      if (typeof layer.lineweight === 'number' && layer.lineweight > 0 && typeof layer.name === 'string') {
        map.set(layer.name.toLowerCase(), layer.lineweight);
      }
    }
  } catch {
    // No layer list: every entity takes the default lineweight.
  }
  return map;
}

/** Whether lineweights are shown: LWDISPLAY absent, or a value other than 0. */
export function lineweightsShown(bridge: CadBridge): boolean {
  const v = bridge.getSysvarValue('LWDISPLAY');
  if (v === null || v === undefined) return true;
  const n = Number(v);
  return !Number.isFinite(n) || n !== 0;
}

export interface LineweightContext {
  showLw: boolean;
  layerLwMm: Map<string, number>;
  lwDefaultMm: number;
  /**
   * Whether selected strokes are drawn wider than a pixel (unless said otherwise). A selection
   * past `WIDE_SELECTION_LIMIT` objects is shown by its colour alone: wide strokes are triangles,
   * several times the vertices and fill of a thin line, for every object of a whole drawing.
   */
  wideSelection?: boolean;
}

/** Selected objects at most whose strokes are widened; a larger selection shows by its colour. */
export const WIDE_SELECTION_LIMIT = 1000;

/** Stroke width of an item in CSS pixels. */
export function lineWidthCss(item: DisplayEntity, selected: boolean, ctx: LineweightContext): number {
  let width = 1;
  if (ctx.showLw) {
    const own = typeof item.lineweight === 'number' && item.lineweight > 0 ? item.lineweight : null;
    const layer = ctx.layerLwMm.get(String(item.layer ?? '').toLowerCase());
    const mm = own ?? (layer !== undefined && layer > 0 ? layer : ctx.lwDefaultMm);
    width = Math.max(0.5, 3.78 * mm);
  }
  return selected && ctx.wideSelection !== false ? Math.max(width, 2) : width;
}
